/*
 * Tests ListReader, a Fortran list-directed reader, mostly against a table of gfortran results
 * loaded once from cases.txt. Lines is an in-memory LineSource, standing in for the console path.
 * Targets gives each target of a read statement a distinct starting value, so the table can show
 * which targets a read left untouched. check_case runs every case twice: in Plain mode, where
 * failures raise InputError, and in Guarded mode, where failure shows up in ok(). The table is
 * replayed on string input, on TextFile, on Lines and through count_items, and hand-written tests
 * cover the messages and the deliberate departures from gfortran.
 */
#include "core/listread.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/errors.hpp"
#include "core/textfile.hpp"
#include "tests/support/run_program.hpp"

using namespace varnok;

namespace {

// A line source that is not a TextFile (the console's path through the reader).
class Lines : public LineSource {
public:
    // Splits on '\n' and drops one trailing '\r' per line. A final newline adds no empty line,
    // because the loop stops once start reaches the end, but "a\n\nb" keeps its empty middle line.
    explicit Lines(const std::string& text) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t nl = text.find('\n', start);
            if (nl == std::string::npos) nl = text.size();
            std::string l = text.substr(start, nl - start);
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines_.push_back(l);
            start = nl + 1;
        }
    }
    bool next_line(std::string& line) override {
        if (pos_ >= lines_.size()) return false;
        line = lines_[pos_++];
        return true;
    }
    // pos_ counts the lines handed out, so this is the 1-based number of the last line returned,
    // and 0 before any read.
    std::string where() const override { return "lines, line " + std::to_string(pos_); }

private:
    std::vector<std::string> lines_;
    std::size_t pos_ = 0;
};

// One case of tests/data/listread/cases.txt (what gfortran reads).
struct Case {
    // lineno is the line of the "case" key, used only in trace messages. out is "ok", "eof" or
    // "error"; vals lists every target's expected final value, untouched ones included; count
    // stays -1 unless a "count" key is given.
    int lineno = 0;
    std::string mode, types, in, out;
    std::vector<std::string> vals;
    bool has_next = false;
    std::string next;
    int count = -1;
};

// \n, \t and \r become control characters, and any other escaped character stands for itself, so
// "\\" gives one backslash. A lone backslash at the end is kept.
std::string unescape(const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            r += s[i];
            continue;
        }
        char c = s[++i];
        r += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return r;
}

// Each line is a key (text up to the first space) and the rest. "case" starts a fresh Case and
// "end" appends it; keys between them fill the current Case. If the file cannot be opened, the
// result is empty, and the EXPECT_GT counts below fail.
std::vector<Case> load_cases() {
    std::ifstream f(test::test_data("listread/cases.txt"));
    std::vector<Case> cases;
    std::string line;
    Case c;
    int n = 0;
    while (std::getline(f, line)) {
        ++n;
        if (line.empty() || line[0] == '#') continue;
        std::string key = line.substr(0, line.find(' '));
        std::string rest = line.size() > key.size() ? line.substr(key.size() + 1) : "";
        if (key == "case") {
            c = Case();
            c.lineno = n;
            std::istringstream(rest) >> c.mode >> c.types;
        } else if (key == "in") {
            c.in = unescape(rest);
        } else if (key == "out") {
            // Only the first word of an "out" line counts; anything after it is ignored.
            c.out = rest.substr(0, rest.find(' '));
        } else if (key == "val") {
            c.vals.push_back(rest);
        } else if (key == "next") {
            c.has_next = true;
            c.next = rest;
        } else if (key == "count") {
            c.count = std::stoi(rest);
        } else if (key == "end") {
            cases.push_back(c);
        }
    }
    return cases;
}

const std::vector<Case>& cases() {
    // Loaded on first use and shared by every table test.
    static const std::vector<Case> all = load_cases();
    return all;
}

// The targets of one read statement, with the starting values of the table.
struct Targets {
    std::string types;
    std::vector<int> i;
    std::vector<std::int16_t> h;
    std::vector<long long> l;
    std::vector<double> r;
    std::vector<std::string> s;

    // Target k (1-based) starts as -100-k for the integer kinds, -0.5-k for reals and "S<k>" for
    // strings; the third target, for example, starts at -103, -3.5 and "S3".
    explicit Targets(const std::string& t) : types(t), i(t.size()), h(t.size()), l(t.size()), r(t.size()), s(t.size()) {
        for (std::size_t j = 0; j < t.size(); ++j) {
            int k = static_cast<int>(j) + 1;
            i[j] = -100 - k;
            h[j] = static_cast<std::int16_t>(-100 - k);
            l[j] = -100 - k;
            r[j] = -0.5 - k;
            s[j] = "S" + std::to_string(k);
        }
    }
    // Any letter other than i, h, l or r reads into the string target.
    void read(ListReader& rd) {
        for (std::size_t j = 0; j < types.size(); ++j) {
            switch (types[j]) {
            case 'i': rd >> i[j]; break;
            case 'h': rd >> h[j]; break;
            case 'l': rd >> l[j]; break;
            case 'r': rd >> r[j]; break;
            default: rd >> s[j]; break;
            }
        }
    }
    // Reals are compared bit for bit, so -0.0 differs from 0.0 and a result off by one ulp fails;
    // for a NaN, any NaN passes. Strings are shown in brackets to expose spaces.
    void expect(const std::vector<std::string>& vals) const {
        ASSERT_EQ(vals.size(), types.size());
        for (std::size_t j = 0; j < types.size(); ++j) {
            SCOPED_TRACE("target " + std::to_string(j + 1));
            switch (types[j]) {
            case 'i': EXPECT_EQ(std::to_string(i[j]), vals[j]); break;
            case 'h': EXPECT_EQ(std::to_string(h[j]), vals[j]); break;
            case 'l': EXPECT_EQ(std::to_string(l[j]), vals[j]); break;
            case 'r': {
                double want = std::strtod(vals[j].c_str(), nullptr);
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(r[j])) << r[j];
                } else {
                    EXPECT_EQ(0, std::memcmp(&want, &r[j], sizeof want))
                        << "got " << r[j] << ", gfortran " << vals[j];
                }
                break;
            }
            default: EXPECT_EQ("[" + s[j] + "]", vals[j]); break;
            }
        }
    }
};

std::string trace(const Case& c) {
    return "cases.txt line " + std::to_string(c.lineno) + ": " + c.mode + " " + c.types + " \"" + c.in + "\"";
}

// Runs one case on a fresh source in both modes and checks it against gfortran.
template <class MakeReader>
void check_case(const Case& c, MakeReader make) {
    {
        // In Plain mode an error must be an InputError whose message starts with "end of file
        // while reading" for "eof" and with anything else for "error" (rfind(x, 0) tests a
        // prefix). Values are checked only when no error is expected.
        SCOPED_TRACE("plain");
        Targets t(c.types);
        LineSource* src = nullptr;
        try {
            auto rd = make(src, ListReader::Mode::Plain);
            t.read(*rd);
            EXPECT_EQ("ok", c.out) << "no error raised";
        } catch (const InputError& e) {
            std::string msg = e.what();
            EXPECT_NE("ok", c.out) << msg;
            if (c.out == "eof") {
                EXPECT_EQ(0u, msg.rfind("end of file while reading", 0)) << msg;
            } else if (c.out == "error") {
                EXPECT_NE(0u, msg.rfind("end of file", 0)) << msg;
            }
        }
        if (c.out == "ok") {
            t.expect(c.vals);
            // src is set only by file-backed makers, so the line left for the next statement is
            // checked only for the stream cases.
            if (c.has_next && src) {
                std::string next;
                bool more = src->next_line(next);
                EXPECT_EQ(c.next, more ? next : "<eof>");
            }
        }
    }
    {
        SCOPED_TRACE("guarded");
        Targets t(c.types);
        LineSource* src = nullptr;
        // Guarded mode has no try block: it must not throw, and the targets are checked even after
        // a failure, so partial assignments must match gfortran's.
        auto rd = make(src, ListReader::Mode::Guarded);
        t.read(*rd);
        EXPECT_EQ(c.out == "ok", rd->ok());
        t.expect(c.vals);
    }
}

TEST(ListReaderTable, StringModeAgreesWithGfortran) {
    int n = 0;
    for (const Case& c : cases()) {
        // Types "c" mark count_items cases, which have no targets.
        if (c.mode != "string" || c.types == "c") continue;
        SCOPED_TRACE(trace(c));
        ++n;
        check_case(c, [&](LineSource*&, ListReader::Mode m) {
            return std::make_unique<ListReader>(std::string_view(c.in), "the test values", m);
        });
    }
    // The lower bound catches an empty or truncated table, which would otherwise pass trivially.
    EXPECT_GT(n, 100);
}

TEST(ListReaderTable, FileModeAgreesWithGfortran) {
    test::Workdir dir(false);
    int n = 0;
    for (const Case& c : cases()) {
        if (c.mode != "stream") continue;
        SCOPED_TRACE(trace(c));
        ++n;
        std::string path = dir.write("in" + std::to_string(n) + ".txt", c.in);
        // make is called once per mode, so each case gets two fresh TextFile objects. The vector
        // keeps each one alive while its reader and src still point at it.
        std::vector<std::unique_ptr<TextFile>> files;
        check_case(c, [&](LineSource*& src, ListReader::Mode m) {
            files.push_back(std::make_unique<TextFile>(path));
            src = files.back().get();
            return std::make_unique<ListReader>(*src, "the test values", m);
        });
    }
    EXPECT_GT(n, 20);
}

TEST(ListReaderTable, OtherLineSourcesAgreeWithGfortran) {
    for (const Case& c : cases()) {
        if (c.mode != "stream") continue;
        SCOPED_TRACE(trace(c));
        std::vector<std::unique_ptr<Lines>> sources;
        check_case(c, [&](LineSource*& src, ListReader::Mode m) {
            sources.push_back(std::make_unique<Lines>(c.in));
            src = sources.back().get();
            return std::make_unique<ListReader>(*src, "the test values", m);
        });
    }
}

TEST(ListReaderTable, CountItemsAgreesWithGfortran) {
    int n = 0;
    for (const Case& c : cases()) {
        if (c.types != "c") continue;
        SCOPED_TRACE(trace(c));
        ++n;
        EXPECT_EQ(c.count, count_items(c.in));
    }
    EXPECT_GT(n, 15);
}

// Uses the reader's default mode, which these tests expect to raise InputError. Returns the
// message, or "" when the read succeeds.
std::string error_of(const std::string& text, const std::string& types) {
    Targets t(types);
    try {
        ListReader rd(text, "the test values");
        t.read(rd);
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

// Where the program deliberately differs from gfortran.
TEST(ListReader, DiffersFromGfortranWhereThatIsSafer) {
    // ";" is not a separator: the item is malformed, or part of a word.
    EXPECT_NE("", error_of("1;2", "ii"));
    Targets w("s");
    // A temporary reader reads one word, and the ';' stays inside it.
    ListReader("a;b c", "x") >> w.s[0];
    EXPECT_EQ("a;b", w.s[0]);

    // A real too large for a double is an error, not Infinity.
    for (const char* big : {"1e400", "-1.7976931348623159e308", "1D309", "12345e305", "0.001e312"}) {
        SCOPED_TRACE(big);
        const std::string msg = error_of(big, "r");
        EXPECT_NE(std::string::npos, msg.find("a number too large for a double (" + std::string(big) + ")")) << msg;
    }
    // ... but one that underflows reads as zero, as gfortran reads it.
    double tiny = 1, tiny2 = 1;
    // -1e-400 underflows to -0.0, keeping its sign; 1000e-330 is 1e-327, below the smallest
    // subnormal, so it gives +0.0.
    ListReader("-1e-400 1000e-330", "x") >> tiny >> tiny2;
    EXPECT_EQ(0.0, tiny);
    EXPECT_TRUE(std::signbit(tiny));
    EXPECT_EQ(0.0, tiny2);
    EXPECT_FALSE(std::signbit(tiny2));

    // A lone point is malformed and leaves its target alone.
    for (const char* bad : {".", "-.", "-.e3", "+.d0"}) {
        SCOPED_TRACE(bad);
        double v = 7;
        ListReader rd(bad, "x", ListReader::Mode::Guarded);
        rd >> v;
        EXPECT_FALSE(rd.ok());
        EXPECT_EQ(7, v);
    }

    // A repeated value is read anew for each target's type.
    Targets m("sis");
    // "2*5" supplies two values: the string target gets "5", the integer target 5, and the third
    // target takes "x".
    ListReader rd("2*5 x", "x");
    m.read(rd);
    EXPECT_EQ("5", m.s[0]);
    EXPECT_EQ(5, m.i[1]);
    EXPECT_EQ("x", m.s[2]);

    // count_items stops at a slash.
    EXPECT_EQ(2, count_items("a b / c d"));
    EXPECT_EQ(0, count_items("/"));
    // The item 1 and the null between the commas count; the slash ends the count.
    EXPECT_EQ(2, count_items("1,,/"));
}

// Repeat counts up to 2^63 - 1 make the count INT_MAX, never an overflow.
TEST(ListReader, CountItemsSaturatesAtHugeRepeatCounts) {
    EXPECT_EQ(INT_MAX, count_items(" 1 C 9223372036854775807*H"));
    EXPECT_EQ(INT_MAX, count_items("c3 c3 9223372036854775807*1.5"));
    EXPECT_EQ(INT_MAX, count_items("x 9223372036854775807* y"));
    EXPECT_EQ(INT_MAX, count_items("9223372036854775807*1 9223372036854775807*2"));
    // 2147483646 copies plus "x" is exactly INT_MAX; one copy fewer gives 2147483646, which shows
    // the count is exact below the cap.
    EXPECT_EQ(INT_MAX, count_items("2147483646*1 x"));
    EXPECT_EQ(2147483646, count_items("2147483645*1 x"));
    // A count beyond 64 bits is malformed and ends the count.
    EXPECT_EQ(1, count_items("x 9223372036854775808*1"));
}

TEST(ListReader, QuotedTextCutShortByEndOfFileFailsAndLeavesTarget) {
    test::Workdir dir(false);
    std::string path = dir.write("q.txt", "'abc\n");
    TextFile f(path);
    std::string s = "old";
    ListReader rd(f, "x", ListReader::Mode::Guarded);
    rd >> s;
    EXPECT_FALSE(rd.ok());
    EXPECT_EQ("old", s);
}

TEST(ListReader, MessagesNameWhatTheTextAndWhere) {
    test::Workdir dir(false);
    std::string path = dir.write("counts.dat", "header\n  3  4\n 5 1.5 \n");
    TextFile f(path);
    f.skip_lines(1, "header");
    int a = 0, b = 0, c = 0, d = 0;
    ListReader(f, "atom counts") >> a >> b;
    EXPECT_EQ(3, a);
    EXPECT_EQ(4, b);
    try {
        ListReader(f, "bond counts") >> c >> d;
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ("bad integer \"1.5\" while reading bond counts (file " + path + ", line 3)", std::string(e.what()));
    }
    EXPECT_EQ(5, c);
    try {
        ListReader(f, "charges") >> c;
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ("end of file while reading charges (file " + path + ", line 3)", std::string(e.what()));
    }

    struct Want {
        const char* text;
        const char* types;
        const char* message;
    };
    // 40000 is out of range for the int16_t target, 0*4 has a zero repeat count, and in "'it''s'x"
    // the closing quote is followed directly by x.
    const Want wants[] = {
        {"abc", "r", "bad real number \"abc\" while reading the test values (text \"abc\")"},
        {"1 '2'", "ii", "bad integer \"'2'\" while reading the test values (text \"1 '2'\")"},
        {"'it''s'x", "s", "bad quoted text \"'it''s'x\" while reading the test values (text \"'it''s'x\")"},
        {"0*4", "i", "bad repeat count \"0*4\" while reading the test values (text \"0*4\")"},
        {"99999999999999999999*4", "i",
         "bad repeat count \"99999999999999999999*4\" while reading the test values (text \"99999999999999999999*4\")"},
        {"40000", "h", "integer out of range \"40000\" while reading the test values (text \"40000\")"},
        {"1", "ii", "end of file while reading the test values (text \"1\")"},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.text);
        EXPECT_EQ(w.message, error_of(w.text, w.types));
    }

    // A long text is cut in messages; a given place replaces it.
    std::string msg = error_of(std::string(100, '7') + " x", "ii");
    EXPECT_NE(std::string::npos, msg.find("(text \"" + std::string(60, '7') + "...\")")) << msg;
    int v = 0;
    try {
        // The third argument names the place and replaces the quoted text in the message.
        ListReader("x", "the charge", "file a.chg, line 9") >> v;
    } catch (const InputError& e) {
        msg = e.what();
    }
    EXPECT_EQ("bad integer \"x\" while reading the charge (file a.chg, line 9)", msg);
}

// A real too large for a double is a number, not a malformed item: a guarded
// reader refuses it too, naming the place; one too small still reads as zero.
TEST(ListReader, RealTooLargeForADoubleIsAnErrorInEveryMode) {
    struct Row {
        const char* text;
        const char* shown;
    };
    // Q and a bare sign also mark exponents ("1.0+400"). Only the failing value is shown: "1e999"
    // without its repeat count, and without the 0.5 that was read before it.
    const Row rows[] = {
        {"1e999", "1e999"}, {"-1e999", "-1e999"}, {"1d400", "1d400"},     {"+1Q+309", "+1Q+309"},
        {"1.0+400", "1.0+400"}, {"2*1e999", "1e999"}, {"0.5, 1e999", "1e999"},
    };
    test::Workdir dir(false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string want = std::string("a number too large for a double (") + row.shown + ") in the charges";
        const std::string path = dir.write("big.chg", std::string("header\n") + row.text + "\n");
        for (auto mode : {ListReader::Mode::Plain, ListReader::Mode::Guarded}) {
            double a = 7, b = 7;
            std::string msg;
            try {
                ListReader(row.text, "the charges", "file a.chg, line 9", mode) >> a >> b;
            } catch (const InputError& e) {
                msg = e.what();
            }
            EXPECT_EQ(want + " (file a.chg, line 9)", msg);
            TextFile f(path);
            f.skip_lines(1, "header");
            msg.clear();
            try {
                ListReader(f, "the charges", mode) >> a >> b;
            } catch (const InputError& e) {
                msg = e.what();
            }
            EXPECT_EQ(want + " (file " + path + ", line 2)", msg);
            // b is never assigned: either a fails first, or b is the failing target.
            EXPECT_EQ(7, b);
        }
    }
    double tiny = 1, next = 0;
    // Underflow is not a failure even in Guarded mode, and -1d-400 gives -0.0.
    ListReader rd("1e-999 -1d-400", "x", ListReader::Mode::Guarded);
    rd >> tiny >> next;
    EXPECT_TRUE(rd.ok());
    EXPECT_EQ(0.0, tiny);
    EXPECT_EQ(0.0, next);
    EXPECT_TRUE(std::signbit(next));
}

TEST(ListReader, SlashEndsTheStatementAndLaterTargetsKeepTheirValues) {
    Lines src("1 / 2\n3\n");
    int a = 0, b = -1, c = -1;
    ListReader rd(src, "x");
    rd >> a;
    // The slash is not yet consumed after the first value; the next read meets it.
    EXPECT_FALSE(rd.ended());
    rd >> b >> c;
    EXPECT_TRUE(rd.ended());
    EXPECT_TRUE(rd.ok());
    EXPECT_EQ(1, a);
    EXPECT_EQ(-1, b);
    EXPECT_EQ(-1, c);
    std::string next;
    // Ending at the slash drops the rest of its line ("2") but leaves the next line for the
    // source.
    ASSERT_TRUE(src.next_line(next));
    EXPECT_EQ("3", next);
}

TEST(ListReader, GuardedReaderStopsAtTheFirstFailure) {
    Lines src("1 x 3\n4\n");
    int a = 0, b = -1, c = -1, d = -1;
    ListReader rd(src, "x", ListReader::Mode::Guarded);
    // "x" fails for b; c and d stay untouched even though "3" follows on the same line.
    rd >> a >> b >> c >> d;
    EXPECT_FALSE(rd.ok());
    EXPECT_EQ(1, a);
    EXPECT_EQ(-1, b);
    EXPECT_EQ(-1, c);
    EXPECT_EQ(-1, d);
    std::string next;
    ASSERT_TRUE(src.next_line(next));
    EXPECT_EQ("4", next);  // the failure read nothing further
}

TEST(ListReader, SkipDropsItemsNullsAndRepeatCopies) {
    struct Row {
        const char* text;
        int skip;
        int want;
    };
    // Nulls and each repeat copy count as one value each: skipping 2 of "3*7 8" leaves one 7, and
    // "2*" stands for two nulls. The quoted 'b c' is a single item.
    const Row rows[] = {{"1 2 3", 2, 3}, {",,3", 2, 3}, {"3*7 8", 3, 8}, {"3*7 8", 2, 7}, {"2* 9", 2, 9}, {"a 'b c' 4", 2, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        int v = 0;
        ListReader(r.text, "x").skip(r.skip) >> v;
        EXPECT_EQ(r.want, v);
    }
    int v = 5;
    ListReader rd("1 / 2", "x");
    // Skipping runs into the slash, which ends the statement, so v keeps its value.
    rd.skip(3) >> v;
    EXPECT_TRUE(rd.ended());
    EXPECT_EQ(5, v);
}

TEST(ListReader, StatementsReadOnFromLineToLineAndDropTheRest) {
    // The shape of a Hessian file: many reals in D notation, several a line,
    // read by one statement; the next statement starts on a fresh line.
    test::Workdir dir(false);
    std::string text = " 12\n";
    std::vector<double> want;
    for (int k = 0; k < 500; ++k) {
        char buf[40];
        // Every item gets a different exponent letter, cycling D, d, E, e. The expected value is
        // parsed from buf before that replacement.
        std::snprintf(buf, sizeof buf, " %.15E", (k - 250) * 1.234567890123e-3 * (k % 7 + 1));
        std::string item = buf;
        item[item.find('E')] = "DdEe"[k % 4];
        text += item;
        // Three values per line, so the single reader below must cross lines. The 500th value
        // shares its line with " 9 9".
        if (k % 3 == 2) text += "\n";
        want.push_back(std::strtod(buf, nullptr));
    }
    text += " 9 9\n trailing words\n";  // the rest of the last line is dropped
    std::string path = dir.write("hess.txt", text);
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode);
        std::unique_ptr<LineSource> src;
        if (mode == 0) src = std::make_unique<TextFile>(path);
        else src = std::make_unique<Lines>(text);
        int n = 0;
        ListReader(*src, "size") >> n;
        EXPECT_EQ(12, n);
        std::vector<double> got(want.size());
        ListReader rd(*src, "Hessian");
        for (double& g : got) rd >> g;
        EXPECT_EQ(want, got);
        std::string w1, w2;
        // The Hessian statement drops " 9 9" from its last line, so this reader starts on the line
        // " trailing words".
        ListReader(*src, "words") >> w1 >> w2;
        EXPECT_EQ("trailing", w1);
        EXPECT_EQ("words", w2);
    }
}

TEST(ListReader, RealsAreCorrectlyRoundedInEveryCommonForm) {
    // Forms of quantum-chemistry files and of typed numbers; each read must
    // give exactly what strtod gives.
    const char* forms[] = {"%.8E", "%16.8E", "%.10f", "%.17g", "%.15E", "%.9e", "%g", "%.3f", "%.19f", "%.0f"};
    // A 64-bit linear congruential generator with a fixed seed gives the same inputs on every run;
    // >> 11 keeps 53 bits, and dividing by 2^53 maps them into [-1, 1) before scaling by 2^-60 to
    // 2^59.
    std::uint64_t seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 11;
    };
    std::string text;
    std::vector<double> want;
    for (int k = 0; k < 40000; ++k) {
        double mant = static_cast<double>(rnd()) / 9007199254740992.0 * 2 - 1;
        double v = std::ldexp(mant, static_cast<int>(rnd() % 120) - 60);
        char buf[80];
        std::snprintf(buf, sizeof buf, forms[k % 10], v);
        std::string item = buf;
        want.push_back(std::strtod(buf, nullptr));
        std::size_t ex = item.find_first_of("eE");
        // Every third item with an exponent gets D or d in place of E or e; the expected value
        // comes from the untouched buf.
        if (ex != std::string::npos && k % 3 == 0) item[ex] = k % 2 ? 'D' : 'd';
        // Five items per line.
        text += item + (k % 5 == 4 ? "\n" : " ");
    }
    Lines src(text);
    ListReader rd(src, "reals");
    for (std::size_t k = 0; k < want.size(); ++k) {
        double got = 0;
        rd >> got;
        ASSERT_EQ(0, std::memcmp(&got, &want[k], sizeof got)) << "item " << k << ": " << want[k] << " read as " << got;
    }
}

TEST(ListReader, EmptyLinesAreSkippedAtTheConsole) {
    // Empty, blank and tab-only lines are passed over until a line holds a value.
    Lines src("\n   \n\t\n 42\n");
    int v = 0;
    ListReader(src, "choice") >> v;
    EXPECT_EQ(42, v);
}

TEST(ListReader, ReaderThatReadsNothingTakesNoLine) {
    Lines src("1\n2\n");
    { ListReader rd(src, "x"); }
    int v = 0;
    ListReader(src, "x") >> v;
    EXPECT_EQ(1, v);
}

}  // namespace
