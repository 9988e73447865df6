// The faults the formatter notes in its number fields, how they travel with
// the text, and the check of the lines of output texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/output/outputs.hpp"
#include "tests/support/run_program.hpp"

namespace varnok {
namespace {

using K = FieldFault::Kind;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

const char* kind_name(K k) {
    switch (k) {
    case K::NotFinite: return "NotFinite";
    case K::Stars: return "Stars";
    case K::NoLetter: return "NoLetter";
    case K::Joined: return "Joined";
    case K::Empty: return "Empty";
    case K::Blank: return "Blank";
    }
    return "?";
}

// "Stars [********]" for each fault: its kind and the text of its field.
std::vector<std::string> notes(const Formatted& f) {
    std::vector<std::string> v;
    for (const FieldFault& x : f.faults) v.push_back(std::string(kind_name(x.kind)) + " [" + f.substr(x.begin, x.end - x.begin) + "]");
    return v;
}

// The message of a line of a file that refuses f, or "(written)".
std::string refusal(const Formatted& f, const std::string& path = "x.itp", const Label& label = {}) {
    OutText o(path);
    try {
        o.line(f, label);
    } catch (const OutputError& e) {
        EXPECT_EQ(o.str(), "") << "written before the refusal";
        return e.what();
    }
    return "(written)";
}

TEST(FieldFaults, NotedPerNumberField) {
    struct Case {
        const char* spec;
        std::vector<FmtArg> items;
        std::vector<std::string> faults;
        bool opening;   // the text starts with a number field that has no blank in front
    };
    const Case cases[] = {
        {"(f8.3)", {1.5}, {}, false},
        {"(f8.3)", {1e30}, {"Stars [********]"}, false},
        {"(f8.3)", {9999.9996}, {"Stars [********]"}, false},   // by its rounding
        {"(f8.3)", {9999.9995}, {}, true},                      // fills the field at the start of the text
        {"(1p,e14.6)", {9.374667e100}, {"NoLetter [  9.374667+100]"}, false},
        {"(1p,e14.6)", {-1e-100}, {"NoLetter [ -1.000000-100]"}, false},
        {"(1p,e14.6)", {9.9e99}, {}, false},
        {"(d12.4)", {1e100}, {"NoLetter [  0.1000+101]"}, false},
        {"(1pe14.5e3)", {1e100}, {}, false},                    // room for three exponent digits
        {"(f12.6)", {nan}, {"NotFinite [         NaN]"}, false},
        {"(f12.6)", {inf}, {"NotFinite [    Infinity]"}, false},
        {"(1p,e14.6)", {-inf}, {"NotFinite [     -Infinity]"}, false},
        {"(i6)", {nan}, {"NotFinite [******]"}, false},
        {"(i6)", {1e30}, {"Stars [******]"}, false},
        {"(i3)", {1234}, {"Stars [***]"}, false},
        {"(f8.3)", {"ab"}, {"Stars [********]"}, false},
        {"(a,a)", {"x=", nan}, {"NotFinite [NaN]"}, false},
        {"(a,a)", {"k", 12}, {}, false},                         // a number as text is no field
        {"(2f12.6)", {0.152509, 10000.00621}, {"Joined [10000.006210]"}, false},
        {"(f12.6,f12.6)", {0.15, -1000.0}, {"Joined [-1000.000000]"}, false},
        {"(2f8.3)", {1e30, 1e30}, {"Stars [********]", "Stars [********]"}, false},
        {"(f8.3,f8.3)", {1e30, 1.0}, {"Stars [********]"}, false},
        {"('r0:',f8.3)", {1000.0}, {"Joined [1000.000]"}, false},
        {"('r0: ',f8.3)", {1000.0}, {}, false},
        {"(a,3x,f8.3)", {"x", 1000.0}, {}, false},
        {"(i3,/,i3)", {1, 100}, {}, false},                       // a new line sets it apart
        {"(i3)", {100}, {}, true},
        {"(i5,2a5,i5,3f8.3)", {1, "MOL  ", "H", 3, 9999.999, 0.074, 0.061}, {"Joined [9999.999]"}, false},
    };
    for (const Case& c : cases) {
        const Formatted f = fmt_list(c.spec, c.items);
        SCOPED_TRACE(std::string(c.spec) + " \"" + f + "\"");
        EXPECT_EQ(notes(f), c.faults);
        EXPECT_EQ(f.has_opening, c.opening);
    }
}

TEST(FieldFaults, RefusalNamesFileNumberFieldAndLineSoFar) {
    struct Case {
        Formatted text;
        std::string message;
    };
    const std::string head = "Unable to write file x.itp: ";
    const Case cases[] = {
        {fmt("(i6,3x,i6,5x,i5,4x,f12.6,3x,1p,e14.6,a)", 1, 2, 1, 0.152509, 9.37466702e100, "     ; C-C"),
         head + "the number 9.37466702e+100 does not fit its field (e14.6) in the line "
                "\"     1        2         1        0.152509     9.374667+100\""},
        {fmt("(i6,3x,i6,5x,i5,4x,f12.6)", 1, 3, 1, 999999.904),
         head + "the number 999999.904 does not fit its field (f12.6) in the line "
                "\"     1        3         1    ************\""},
        {fmt("(i6,4x,f12.6)", 7, inf), head + "the number Infinity is not a finite number (field f12.6) in the line "
                                              "\"     7        Infinity\""},
        {fmt("(2f12.6)", 0.152509, 10000.00621),
         head + "the number 10000.0062 fills its field (f12.6) and joins the text before it in the line "
                "\"    0.15250910000.006210\""},
        {fmt("(i6,i6)", 5, 1234567), head + "the number 1234567 does not fit its field (i6) in the line "
                                            "\"     5******\""},
        {fmt("(\" Avg:\",3f12.2,\" x\")", 1.0, 2e12, 3.0),
         head + "the number 2e+12 does not fit its field (f12.2) in the line \" Avg:        1.00************\""},
        // the line of the field, not the lines before it
        {fmt("(f8.3,/,f8.3)", 1.0, 1e30), head + "the number 1e+30 does not fit its field (f8.3) in the line "
                                                 "\"********\""},
        {fmt("(f5.1)", "ab"), head + "the text \"ab\" does not fit its field (f5.1) in the line \"*****\""},
        {fmt("(i4.2)", 12345), head + "the number 12345 does not fit its field (i4.2) in the line \"****\""},
        {fmt("(a,a4)", "q=", nan), head + "the number NaN is not a finite number (field a4) in the line \"q= NaN\""},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.text;
}

TEST(FieldFaults, TravelWithTheTextItIsJoinedTo) {
    const Formatted stars = fmt("(f8.3)", 1e30);
    const Formatted full = fmt("(f8.3)", 1000.0);   // no blank in front, no fault alone
    struct Case {
        const char* what;
        Formatted text;
        std::string line;   // the line of the refusal, "" when written
    };
    Formatted gjf = fmt("(i8)", 1);
    gjf += fmt("(i8,f8.4)", 2, 1.0);
    Formatted gjf_joined = gjf;
    gjf_joined += fmt("(i8)", 12345678);
    Formatted empty;
    empty += full;
    empty += " ok";
    const Case cases[] = {
        {"comment after", stars + std::string("     ; C-H"), "********"},
        {"literal after", stars + "     ; C-H", "********"},
        {"prefix before", std::string("   O1 ") + stars, "   O1 ********"},
        {"literal before", "Tv" + stars, "Tv********"},
        {"char before", 'x' + stars, "x********"},
        {"full after a letter", "H" + full, "H1000.000"},
        {"full after a blank", "H " + full, ""},
        {"full after a line end", std::string("H\n") + full, ""},
        {"full after a full one", full + full, "1000.0001000.000"},
        {"faults of both", stars + fmt("(f8.3)", nan), "********"},
        {"appended pieces", gjf, ""},
        {"appended joined piece", gjf_joined, "       1       2  1.000012345678"},
        {"into an empty text", empty, ""},
        {"an empty text before", Formatted() + stars, "********"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string m = refusal(c.text);
        if (c.line.empty()) {
            EXPECT_EQ(m, "(written)");
        } else {
            EXPECT_NE(m.find(" in the line \"" + c.line + "\""), std::string::npos) << m;
        }
    }
    // the first piece's opening stays with the whole
    EXPECT_TRUE((full + std::string(" x")).has_opening);
    EXPECT_TRUE(empty.has_opening);
    EXPECT_FALSE(("H" + full).has_opening);
    // the second fault of a joined pair is found at its new place
    const Formatted two = stars + fmt("(f8.3)", nan);
    ASSERT_EQ(two.faults.size(), 2u);
    EXPECT_EQ(two.faults[1].begin, 8u);
    EXPECT_EQ(two.faults[1].kind, K::NotFinite);
}

TEST(OutputTexts, OnlyFileTextsRefuseFaults) {
    const Formatted stars = fmt("(i3,f8.3)", 1, 1e30);
    OutText console;
    console.line(stars);
    EXPECT_EQ(console.str(), "  1********\n");
    EXPECT_EQ(console.file(), "");

    OutText file("a.txt");
    EXPECT_EQ(file.file(), "a.txt");
    file.line(fmt("(f8.3)", 1.0));
    EXPECT_THROW(file.line(stars), OutputError);
    EXPECT_EQ(file.str(), "   1.000\n");
    // a plain text is the writer's own text
    file.text("********\n");
    EXPECT_EQ(file.str(), "   1.000\n********\n");
}

TEST(OutputTexts, ColumnsAllowJoinedNumbersOnly) {
    OutText o("w.gro");
    const Formatted joined = fmt("(i5,f8.3)", 3, 9999.999);
    const Formatted stars = fmt("(i5,f8.3)", 3, 1e30);
    const Formatted nan_field = fmt("(i5,f8.3)", 3, nan);
    EXPECT_THROW(o.line(joined), OutputError);
    o.columns(joined);
    EXPECT_THROW(o.columns(stars), OutputError);
    EXPECT_THROW(o.columns(nan_field), OutputError);
    o.columns(joined);
    o.columns(joined);
    EXPECT_THROW(o.line(joined), OutputError);
    EXPECT_EQ(o.str(), "    39999.999\n    39999.999\n    39999.999\n");
}

TEST(OutputTexts, TheFileNamedBelongsToItsText) {
    OutText a("first.txt");
    a = OutText("second.txt");   // named again: the later path
    const OutText b = a;          // a copy keeps the name and the checks
    a = OutText("third.txt");
    EXPECT_EQ(b.file(), "second.txt");
    EXPECT_EQ(a.file(), "third.txt");
    OutText c = b;
    EXPECT_THROW(c.line(fmt("(f8.3)", 1e30)), OutputError);
    c = OutText();   // a console text: c checks nothing
    EXPECT_EQ(c.file(), "");
    c.line(fmt("(f8.3)", 1e30));
    EXPECT_EQ(c.str(), "********\n");
}

TEST(OutputTexts, ARefusedLineKeepsTheEarlierFile) {
    test::Workdir w(false);
    const std::string path = w.path() + "/out.itp";
    w.write("out.itp", "earlier\n");
    try {
        write_file(path, [](OutText& o) {
            o.line(fmt("(a)", "[ bonds ]"));
            o.line(fmt("(i6,3x,i6,f12.6)", 1, 2, 1e7));
        });
        ADD_FAILURE() << "written";
    } catch (const OutputError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write file " + path +
                                             ": the number 10000000 does not fit its field (f12.6) in the line "
                                             "\"     1        2************\"");
    }
    EXPECT_EQ(w.read("out.itp"), "earlier\n");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(w.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.itp"});
}

}  // namespace
}  // namespace varnok
