// The formatter and the fixed-column reader against the gfortran table in
// tests/data/format/cases.txt (made by tools/gen_format_cases.py), plus the
// behaviour that has no gfortran counterpart.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "tests/support/run_program.hpp"

namespace varnok {
namespace {

// One row of cases.txt. Input rows fill line, kinds and mend, and output rows fill items. records
// gathers the '|'-wrapped lines that follow the row: the expected output records, or for input one
// description per target or the single word "error".
struct Case {
    int lineno = 0;
    bool input = false;
    std::string spec;
    std::vector<std::string> items;   // output: i:, r:, t:[...]
    std::string line;                 // input line
    std::string kinds;                // input targets
    // Set by a fifth column "mend": the table shows the field accepted, and this reader must
    // refuse it.
    bool mend = false;
    std::vector<std::string> records;
};

// Splits at every tab and keeps empty cells, so "a\t\tb" gives "a", "", "b" and a text without
// tabs gives itself; the last piece is taken by substr with npos as its end.
std::vector<std::string> split_tabs(const std::string& s) {
    std::vector<std::string> out;
    std::size_t a = 0;
    for (;;) {
        std::size_t b = s.find('\t', a);
        out.push_back(s.substr(a, b - a));
        if (b == std::string::npos) return out;
        a = b + 1;
    }
}

std::string unwrap(const std::string& s, char open, char close) {
    if (s.size() < 2 || s.front() != open || s.back() != close) ADD_FAILURE() << "malformed table field " << s;
    return s.substr(1, s.size() - 2);
}

std::vector<Case> load_cases() {
    std::ifstream in(test::test_data("format/cases.txt"));
    EXPECT_TRUE(in) << "missing format/cases.txt";
    std::vector<Case> cases;
    std::string l;
    int n = 0;
    while (std::getline(in, l)) {
        ++n;
        if (l.empty() || l[0] == '#') continue;
        // A '|' line belongs to the case read last, as one more expected record.
        if (l[0] == '|') {
            cases.back().records.push_back(unwrap(l, '|', '|'));
            continue;
        }
        std::vector<std::string> f = split_tabs(l);
        Case c;
        c.lineno = n;
        // Tab columns: the kind ("in" for input, anything else output), the format, then either
        // the bracketed line, the target kinds and an optional "mend", or every remaining cell as
        // an output item.
        c.input = f[0] == "in";
        c.spec = f[1];
        if (c.input) {
            c.line = unwrap(f[2], '[', ']');
            c.kinds = f[3];
            c.mend = f.size() > 4 && f[4] == "mend";
        } else {
            c.items.assign(f.begin() + 2, f.end());
        }
        cases.push_back(c);
    }
    return cases;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = load_cases();
    return all;
}

// Named specials become NaN, the infinities and the largest double; any other text goes through
// strtod, with no check that it was read whole.
double real_item(const std::string& v) {
    if (v == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (v == "inf") return std::numeric_limits<double>::infinity();
    if (v == "-inf") return -std::numeric_limits<double>::infinity();
    if (v == "huge") return std::numeric_limits<double>::max();
    if (v == "-0") return -0.0;
    return std::strtod(v.c_str(), nullptr);
}

// Items carry a two-character prefix that substr(2) drops: 'i' gives a long long, 'r' a double,
// and anything else a bracketed text, so "t:[ab]" gives "ab".
FmtArg item(const std::string& t) {
    std::string v = t.substr(2);
    if (t[0] == 'i') return FmtArg(std::stoll(v));
    if (t[0] == 'r') return FmtArg(real_item(v));
    return FmtArg(unwrap(v, '[', ']'));
}

std::string join(const std::vector<std::string>& recs) {
    std::string s;
    // Records are joined by line ends with none after the last, so {"a", "b"} gives "a\nb", the
    // form fmt_list returns for several records.
    for (std::size_t i = 0; i < recs.size(); ++i) s += (i ? "\n" : "") + recs[i];
    return s;
}

std::string where(const Case& c) {
    return "cases.txt line " + std::to_string(c.lineno) + ": " + c.spec + (c.input ? " [" + c.line + "]" : "");
}

TEST(FormatTable, OutputMatchesGfortranByteForByte) {
    int n = 0;
    for (const Case& c : cases()) {
        if (c.input) continue;
        ++n;
        std::vector<FmtArg> args;
        for (const std::string& t : c.items) args.push_back(item(t));
        EXPECT_EQ(fmt_list(c.spec, args), join(c.records)) << where(c);
    }
    // A floor on the number of output rows, so a truncated or missing table cannot pass with few
    // or no checks.
    EXPECT_GT(n, 150);
}

// Reals are compared by bit pattern as 16 upper-case hex digits, so -0.0 against 0.0 and a
// last-bit difference both show; 1.0 gives "3FF0000000000000".
std::string bits(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016" PRIX64, u);
    return buf;
}

// Reads a case into fresh targets and describes them as the table does.
std::vector<std::string> read_case(const Case& c, bool guarded, bool& ok) {
    // There is one vector per kind, each as long as kinds, and target i binds to element i of its
    // kind's vector, so the vectors must not grow once bound.
    std::vector<int> iv(c.kinds.size(), 0);
    std::vector<std::int16_t> hv(c.kinds.size(), 0);
    std::vector<double> rv(c.kinds.size(), 0.0);
    std::vector<std::string> tv(c.kinds.size());
    std::vector<FreadTarget> targets;
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
        switch (c.kinds[i]) {
        case 'i': targets.emplace_back(iv[i]); break;
        case 'h': targets.emplace_back(hv[i]); break;
        case 'r': targets.emplace_back(rv[i]); break;
        default: targets.emplace_back(tv[i]); break;
        }
    }
    ok = true;
    if (guarded) {
        // The guarded form reports failure by its result instead of throwing; the thrown
        // InputError must quote the context passed in.
        ok = fread_guarded_list(c.line, c.spec, targets);
    } else {
        try {
            fread_list(c.line, c.spec, targets, "test line");
        } catch (const InputError& e) {
            ok = false;
            EXPECT_NE(std::string(e.what()).find("test line"), std::string::npos) << e.what();
        }
    }
    std::vector<std::string> out;
    // On failure only "error" is returned, whatever targets were filled before the bad field,
    // matching how the table records a refused line.
    if (!ok) return {"error"};
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
        switch (c.kinds[i]) {
        case 'i': out.push_back("i " + std::to_string(iv[i])); break;
        case 'h': out.push_back("h " + std::to_string(hv[i])); break;
        case 'r': out.push_back("r " + bits(rv[i])); break;
        default: out.push_back("t [" + tv[i] + "]"); break;
        }
    }
    return out;
}

TEST(FormatTable, InputMatchesGfortranExceptMendedFields) {
    int n = 0;
    for (const Case& c : cases()) {
        if (!c.input) continue;
        ++n;
        bool ok = false;
        std::vector<std::string> got = read_case(c, false, ok);
        if (c.mend) {
            // gfortran takes these fields; the reader refuses them.
            EXPECT_NE(c.records, std::vector<std::string>{"error"}) << where(c);
            EXPECT_FALSE(ok) << where(c);
        } else {
            EXPECT_EQ(got, c.records) << where(c);
        }
        bool gok = false;
        read_case(c, true, gok);
        // The guarded reader must succeed and fail on the same rows as the throwing one, mended
        // rows included.
        EXPECT_EQ(gok, ok) << "guarded: " << where(c);
    }
    EXPECT_GT(n, 60);
}

// "(f8.3)", "(e12.4)", "(d12.4)" or "(i5)": the letter, width and decimals.
bool single_field(const std::string& spec, char& letter, int& w, int& d) {
    int n = 0;
    char c = 0;
    d = 0;
    if (std::sscanf(spec.c_str(), "(%c%d.%d)%n", &c, &w, &d, &n) == 3 && n == static_cast<int>(spec.size())) {
        letter = c;
        return c == 'f' || c == 'e' || c == 'd';
    }
    n = 0;
    if (std::sscanf(spec.c_str(), "(i%d)%n", &w, &n) == 1 && n == static_cast<int>(spec.size())) {
        letter = 'i';
        return true;
    }
    return false;
}

// One-field cases once more through fixed_real and fixed_int.
TEST(FormatTable, SingleFieldsAgreeWithFixedRealAndInt) {
    int n = 0;
    for (const Case& c : cases()) {
        char letter = 0;
        int w = 0, d = 0;
        if (!c.input || c.kinds.size() != 1 || !single_field(c.spec, letter, w, d)) continue;
        if ((letter == 'i') != (c.kinds == "i") || c.kinds == "h") continue;
        ++n;
        // The field is the first w columns, or the whole line when it is shorter.
        std::string field = c.line.substr(0, std::min<std::size_t>(c.line.size(), static_cast<std::size_t>(w)));
        bool error = c.mend || c.records[0] == "error";
        try {
            std::string got = letter == 'i' ? "i " + std::to_string(fixed_int(field, "field"))
                                            : "r " + bits(fixed_real(field, d, "field"));
            // fixed_int reads 64 bits: only the 32-bit range cases may differ
            if (letter != 'i' || !error) {
                EXPECT_FALSE(error) << where(c);
                EXPECT_EQ(got, c.records[0]) << where(c);
            }
        } catch (const InputError&) {
            EXPECT_TRUE(error) << where(c);
        }
    }
    EXPECT_GT(n, 40);
}

// ---------------------------------------------------------------------------
// Output beyond what gfortran can be asked

TEST(Format, ItemsOfAnotherKindAreConverted) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(fmt("(f6.2)", 3), "  3.00");
    EXPECT_EQ(fmt("(1pe12.4)", -42), " -4.2000E+01");
    EXPECT_EQ(fmt("(i4)", 2.6), "   3");
    EXPECT_EQ(fmt("(i4)", -2.5), "  -3");
    EXPECT_EQ(fmt("(i4)", nan), "****");
    EXPECT_EQ(fmt("(i4)", 1e30), "****");
    EXPECT_EQ(fmt("(f5.1)", "ab"), "*****");
    // With width zero the field is one asterisk wide.
    EXPECT_EQ(fmt("(i0)", "ab"), "*");
    // An A field writes a number as its short text, "12" and "0.1", and a4 right-justifies "1.5"
    // with a blank.
    EXPECT_EQ(fmt("(a,\"|\",a,\"|\",a4)", 12, 0.1, 1.5), "12|0.1| 1.5");
    EXPECT_EQ(fmt("(2i3)", std::size_t{7}, static_cast<short>(-8)), "  7 -8");
}

TEST(Format, ScaleOutsideTheValidRangeGivesAsterisks) {
    // e needs -d < k < d+2; gfortran stops the program instead
    EXPECT_EQ(fmt("(5pe10.3)", 1.0), "**********");
    EXPECT_EQ(fmt("(-3pe10.3)", 1.0), "**********");
    EXPECT_EQ(fmt("(e10.0)", 1.0), "**********");
}

TEST(Format, ReversionThatCannotTakeAnItemStops) {
    // Once no data field is left to take the remaining items, output ends after the literals and
    // the extra items are dropped; "()" with no items writes nothing.
    EXPECT_EQ(fmt("(\" x\")", 1, 2), " x");
    EXPECT_EQ(fmt("(i2,2(\" x\"))", 1, 2, 3), " 1 x x");
    EXPECT_EQ(fmt("()"), "");
}

TEST(Format, LongFields) {
    // f0 takes the width it needs: 1e300 has 301 integer digits, plus the point and one decimal,
    // for 303 characters. 5e-324 gives ".000" with no leading zero.
    EXPECT_EQ(fmt("(f0.1)", 1e300).size(), 303u);
    EXPECT_EQ(fmt("(f8.3)", 1e300), "********");
    EXPECT_EQ(fmt("(f0.3)", 5e-324), ".000");
}

TEST(Format, BadFormatsAreReportedWithTheText) {
    const char* bad[] = {"i5",       "(i5",     "(f5)",    "(q5)",      "(i5,,i3)", "(i5,)",  "(,i5)",
                         "('abc)",   "(a0)",    "(-1x)",   "(0i5)",     "(es10.3)", "(i5))",  "(e10.3e0)",
                         "(i5 f8.3", "(2p)x",   "(p,i5)",  "(f8.3.2)"};
    for (const char* spec : bad) {
        for (int twice = 0; twice < 2; ++twice) {   // a bad format is not cached
            try {
                fmt(spec, 1);
                ADD_FAILURE() << "accepted " << spec;
            } catch (const FormatError& e) {
                EXPECT_NE(std::string(e.what()).find(spec), std::string::npos) << e.what();
            }
        }
    }
}

TEST(Format, SameFormatTextGivesTheSameResultFromTheCache) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fmt("(i6,a,3f8.3)", i, "C", 1.0, -2.0, 0.5), fmt("(i6,a,3f8.3)", i, "C", 1.0, -2.0, 0.5));
    EXPECT_EQ(fmt("(i6,a,3f8.3)", 9, "Cl", 1.0, -2.0, 0.5), "     9Cl   1.000  -2.000   0.500");
}

// ---------------------------------------------------------------------------
// Input beyond the table

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const InputError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Fread, ErrorNamesWhatFieldAndColumns) {
    int i = 0;
    double x = 0;
    // i5 takes columns 1-5 and f8.3 columns 6-13, whose "x" fails; i keeps the 12 already read.
    std::string m = message_of([&] { fread("   12   1.5x ", "(i5,f8.3)", "file x.pdb, line 12", i, x); });
    EXPECT_NE(m.find("file x.pdb, line 12"), std::string::npos) << m;
    EXPECT_NE(m.find("\"   1.5x \""), std::string::npos) << m;
    EXPECT_NE(m.find("columns 6-13"), std::string::npos) << m;
    EXPECT_EQ(i, 12);

    m = message_of([&] { fixed_int(" 99999999999999999999", "atom count"); });
    EXPECT_NE(m.find("atom count"), std::string::npos) << m;
    EXPECT_NE(m.find("out of range"), std::string::npos) << m;
    // A real too large for a double, as the free-format reader words it.
    m = message_of([&] { fixed_real(" 1.0E+999 ", 3, "charge at file x.pqr, line 4"); });
    EXPECT_EQ(m, "charge at file x.pqr, line 4: a number too large for a double (1.0E+999)");
    // A D exponent is read as an exponent, and the too-large value leaves x at its earlier 0.
    m = message_of([&] { fread("   12  -1d400", "(i5,f8.3)", "file x.pdb, line 12", i, x); });
    EXPECT_EQ(m, "file x.pdb, line 12: a number too large for a double (-1d400) in columns 6-13");
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(fixed_real("1.0E-999", 3, "charge"), 0.0);   // one too small reads as zero
}

TEST(Fread, GuardedReadStopsAtTheBadFieldAndLeavesTheRest) {
    int a = -1, b = -1, c = -1;
    EXPECT_FALSE(fread_guarded("  1  x  3", "(3i3)", a, b, c));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, -1);
    EXPECT_TRUE(fread_guarded("  1  2  3", "(3i3)", a, b, c));
    EXPECT_EQ(c, 3);
}

TEST(Fread, DescriptorReadsTargetKeeps) {
    double x = 0;
    int i = 0;
    std::string s;
    fread("  42", "(i4)", "t", x);
    EXPECT_EQ(x, 42.0);
    fread("  12.0", "(f6.2)", "t", i);
    EXPECT_EQ(i, 12);
    fread("  1200", "(f6.2)", "t", i);   // implied decimals: 12.00
    EXPECT_EQ(i, 12);
    // 12.5 is not whole and 3e10 is beyond the int range, so both throw.
    EXPECT_THROW(fread("  12.5", "(f6.2)", "t", i), InputError);
    EXPECT_THROW(fread("  3e10", "(f6.0)", "t", i), InputError);
    fread(" 1.5x", "(f5.1)", "t", s);
    EXPECT_EQ(s, " 1.5x");
    fread("12 -3.5", "(a3,a4)", "t", i, x);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(x, -3.5);
    // The bare a takes the rest of the line. The second read into s replaces the first, and the
    // trailing blanks are dropped while the leading ones stay.
    fread("ab  rest of it  ", "(a2,a)", "t", s, s);
    EXPECT_EQ(s, "  rest of it");
}

TEST(Fread, LineEndsAndTabsCountAsBlanksInNumbers) {
    int i = 0;
    double x = 0;
    fread("  12\r", "(i5)", "t", i);
    EXPECT_EQ(i, 12);
    fread("\t1.5", "(f4.1)", "t", x);
    EXPECT_EQ(x, 1.5);
}

TEST(Fread, FormatsThatNeedAnotherLineAreFaultsOfTheCaller) {
    int a = 0, b = 0;
    // Reversion for a second item and a slash both need another record, and the literal and the i0
    // field are refused too. These throw FormatError rather than InputError, in the guarded form
    // as well.
    EXPECT_THROW(fread("    1    2", "(i5)", "t", a, b), FormatError);
    EXPECT_THROW(fread("    1    2", "(i5/i5)", "t", a, b), FormatError);
    EXPECT_THROW(fread("x    1", "('x',i5)", "t", a), FormatError);
    EXPECT_THROW(fread("    1", "(i0)", "t", a), FormatError);
    EXPECT_THROW(fread_guarded("    1    2", "(i5)", a, b), FormatError);
    fread("    7", "(i5/)", "t", a);   // nothing left to read at the slash
    EXPECT_EQ(a, 7);
}

}  // namespace
}  // namespace varnok
