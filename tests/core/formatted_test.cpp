// The faults the formatter notes in its number and word fields, how they
// travel with the text, and the check of the lines of output texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/output/outputs.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"
#include "tests/support/run_program.hpp"

namespace varnok {
namespace {

using K = FieldFault::Kind;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Names the kinds for the notes below; a value outside the listed kinds gives "?".
const char* kind_name(K k) {
    switch (k) {
    case K::NotFinite: return "NotFinite";
    case K::Stars: return "Stars";
    case K::NoLetter: return "NoLetter";
    case K::Joined: return "Joined";
    case K::Empty: return "Empty";
    case K::Blank: return "Blank";
    case K::Breaks: return "Breaks";
    case K::Directive: return "Directive";
    }
    return "?";
}

// "Stars [********]" for each fault: its kind and the text of its field.
std::vector<std::string> notes(const Formatted& f) {
    std::vector<std::string> v;
    // Each fault holds begin and end offsets into the text, so an f8.3 field of asterisks at the
    // start gives "Stars [********]".
    for (const FieldFault& x : f.faults) v.push_back(std::string(kind_name(x.kind)) + " [" + f.substr(x.begin, x.end - x.begin) + "]");
    return v;
}

// The message of a line of a file that refuses f, or "(written)".
std::string refusal(const Formatted& f, const std::string& path = "x.itp", const Label& label = {}) {
    // A text with a path checks its lines: line() throws OutputError on a fault and must leave the
    // text as it was.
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
    // opening is set when the text begins with a number that fills its field, so that whatever is
    // put in front decides the fault. 9999.9995 gives "9999.999", eight columns from the start,
    // while an i3 of 100 after a line end is no opening of the text.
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
        // fmt_list returns the text together with its faults and its opening flag, which are read
        // off here.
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
    // Each message names the value, the field without its parentheses, and the line up to and
    // including the failing field, so text written after it, such as the trailing comment, is not
    // shown.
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
    // 1e30 cannot fit f8.3, so this piece carries a Stars fault wherever it goes.
    const Formatted stars = fmt("(f8.3)", 1e30);
    const Formatted full = fmt("(f8.3)", 1000.0);   // no blank in front, no fault alone
    struct Case {
        const char* what;
        Formatted text;
        std::string line;   // the line of the refusal, "" when written
    };
    // Built by appending: "       1" and then "       2  1.0000" leave a blank between the pieces,
    // but 12345678 fills i8 right after "1.0000" and joins it.
    Formatted gjf = fmt("(i8)", 1);
    gjf += fmt("(i8,f8.4)", 2, 1.0);
    Formatted gjf_joined = gjf;
    gjf_joined += fmt("(i8)", 12345678);
    Formatted empty;
    // Appending to an empty text takes on the piece's opening too.
    empty += full;
    empty += " ok";
    // A fault is carried with its text into any sum. An opening becomes a Joined fault when a
    // letter or a full number comes before it, but not when a blank or a line end does.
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
            // An empty line means the text must be accepted; otherwise the message must show the
            // line as it reads after joining.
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
    // A text without a path writes any line as it stands and names no file.
    const Formatted stars = fmt("(i3,f8.3)", 1, 1e30);
    OutText console;
    console.line(stars);
    // The console text still ends each line with a line end.
    EXPECT_EQ(console.str(), "  1********\n");
    EXPECT_EQ(console.file(), "");

    OutText file("a.txt");
    EXPECT_EQ(file.file(), "a.txt");
    file.line(fmt("(f8.3)", 1.0));
    // The refused line adds nothing, so the text keeps only the line before it.
    EXPECT_THROW(file.line(stars), OutputError);
    EXPECT_EQ(file.str(), "   1.000\n");
    // a plain text is the writer's own text
    file.text("********\n");
    EXPECT_EQ(file.str(), "   1.000\n********\n");
}

TEST(OutputTexts, ColumnsAllowJoinedNumbersOnly) {
    // columns() lets a number that fills its field join the text before it, but refuses asterisks
    // and non-finite values; line() refuses all three.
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
    // Three accepted calls give three lines; the refused calls and the refused line() add nothing.
    EXPECT_EQ(o.str(), "    39999.999\n    39999.999\n    39999.999\n");
}

TEST(OutputTexts, TheFileNamedBelongsToItsText) {
    OutText a("first.txt");
    a = OutText("second.txt");   // named again: the later path
    const OutText b = a;          // a copy keeps the name and the checks
    a = OutText("third.txt");
    // Assigning a new text to a does not change the copy b took earlier.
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
    // write_file must refuse the whole file on a faulty line: the earlier content of the path
    // stays as it was.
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
    // Listing the directory catches any other file left behind by the refused write.
    for (const auto& e : std::filesystem::directory_iterator(w.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.itp"});
}

// Names and types given as words, in lines read split at blanks.
TEST(Words, OneWordEachWithBlanksAround) {
    // Names are set to ten columns by fixlen, the width at which a ten-character name touches its
    // neighbour.
    const auto name = [](const char* n) { return word(fixlen(n, 10)); };
    struct Case {
        const char* what;
        Formatted text;
        std::vector<std::string> faults;
    };
    // The word notes are Empty for nothing but blanks, Blank for a blank or tab inside, and Joined
    // for each of two fields with no blank between, also across pieces joined with +. A line end,
    // a number with a blank in front or a blank after the join keeps them apart.
    const Case cases[] = {
        {"names padded to ten", fmt("(3x,a,a,a,f8.3)", name("C1"), name("H2"), name("O3"), 110.05), {}},
        {"a leading blank", fmt("(3x,a,3x,a)", name(" CA"), name("CB")), {}},
        {"at the line's end", fmt("(3x,a)", word("C000000001")), {}},
        {"before a line break", fmt("(a,/,a)", word("C000000001"), word("H1")), {}},
        {"before a number with a blank", fmt("(a,f8.3)", word("C000000001"), 1.5), {}},
        {"empty", fmt("(3x,a,3x,a)", name(""), name("H")), {"Empty [          ]"}},
        {"empty bare a", fmt("(a,a)", "x ", word("")), {"Empty []"}},
        {"holds a blank", fmt("(3x,a,2x,a)", name(" C 1"), name("ca")), {"Blank [ C 1      ]"}},
        {"a tab inside", fmt("(a)", word("C\t1")), {"Blank [C\t1]"}},
        {"touches on the left", fmt("(i6,a)", 1, word("CA")), {"Joined [CA]"}},
        {"touches a literal on the right", fmt("(3x,a,'x')", word("CA")), {"Joined [CA]"}},
        {"ten columns touch the next name",
         fmt("(3x,a,a,a)", name("C000000002"), name("C000000001"), name("H000000004")),
         {"Joined [C000000001]", "Joined [C000000002]", "Joined [H000000004]", "Joined [C000000001]"}},
        {"touches on the right across a join", fmt("(3x,a)", word("C000000002")) + fmt("(a)", name("H")),
         {"Joined [C000000002]", "Joined [H         ]"}},
        {"touches a number across a join", fmt("(3x,a)", word("C000000002")) + fmt("(f8.3)", 1000.0),
         {"Joined [C000000002]", "Joined [1000.000]"}},
        {"touches a text after it", fmt("(3x,a)", word("CA")) + std::string("; x"), {"Joined [CA]"}},
        {"touches on the left across a join", Formatted("x") + fmt("(a,1x)", word("CA")), {"Joined [CA]"}},
        {"a blank across the join", fmt("(3x,a)", word("CA")) + fmt("(1x,a)", word("CB")), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " \"" + c.text + "\"");
        EXPECT_EQ(notes(c.text), c.faults);
        // A file text refuses the line exactly when a fault is noted.
        EXPECT_EQ(refusal(c.text) == "(written)", c.faults.empty());
    }
}

TEST(Words, ColumnsTakeAJoinedNumberThatALineRefuses) {
    // i5 of 3 followed by f8.3 of 9999.999 gives "    39999.999": the number fills its field and
    // touches the 3.
    const Formatted joined = fmt("(i5,2a5,i5,3f8.3)", 1, "MOL  ", "H", 3, 9999.999, 0.074, 0.061);
    OutText cols("w.gro");
    cols.columns(joined);
    EXPECT_EQ(cols.str(), "    1MOL      H    39999.999   0.074   0.061\n");
    EXPECT_EQ(refusal(joined, "w.gro"),
              "Unable to write file w.gro: the number 9999.999 fills its field (f8.3) and joins the text before it "
              "in the line \"    1MOL      H    39999.999\"");
}

// The label names the field that fails by its place among the items of the
// line, counted on across joined pieces; a field it does not name is shown
// in its line.
TEST(Words, TheLabelNamesTheAtom) {
    // Atoms are indexed from 1, and the element indexes 8, 1 and 6 give the symbols O, H and C
    // shown in the messages.
    reset_state();
    State& s = st();
    s.a = Vec1<AtomRec>(3);
    const int el[] = {8, 1, 6};
    for (int i = 1; i <= 3; ++i) s.a[i].index = el[i - 1];
    // A charge of 10000 needs 14 columns in f11.8, so it does not fit.
    s.a[2].charge = 10000;
    // The coordinate is stored divided by units::b2a, and the message gives it back as 1e+30
    // Angstrom.
    s.a[3].x = 1e30 / units::b2a;
    s.a[1].y = nan;
    // A Label maps the place of an item among the line's items to the field it names. An empty
    // FieldName names nothing, and the message then shows the line.
    const auto names = [](std::size_t item) { return item < 3 ? name_of(static_cast<int>(item) + 1) : FieldName{}; };
    const auto atoms = [](std::size_t item) {
        // Item 0 is the name of atom 2, item 1 its charge, item 2 the x coordinate of atom 3, and
        // any later item the y coordinate of atom 1.
        if (item >= 2) return item == 2 ? coordinate_of(3, 0) : coordinate_of(1, 1);
        return item == 0 ? name_of(2) : charge_of(2);
    };
    const std::string head = "Unable to write file w.rtp: ";
    struct Case {
        Formatted text;
        Label label;
        std::string message;
    };
    // Items are counted on across joined pieces, so "C000000003" in the third piece is item 2,
    // atom 3. The f8.3 in the last case is item 3, which the names label leaves unnamed, so the
    // line is shown.
    const Case cases[] = {
        {fmt("(3x,a,a,a)", word(""), word("H1"), word("C1")), names, head + "the name of atom 1 (O) is empty"},
        {fmt("(3x,a,a)", word(" C 1"), word("H1")), names, head + "the name of atom 1 (O), \"C 1\", holds a blank"},
        {fmt("(3x,a,a,a)", word("O1"), word("H000000002"), word("C1")), names,
         head + "the name of atom 1 (O), \"O1\", touches the name of atom 2 (H), \"H000000002\""},
        {fmt("(3x,a)", word("O1 ")) + fmt("(a)", word("H1 ")) + fmt("(a,a)", word("C000000003"), "x"), names,
         head + "the name of atom 3 (C), \"C000000003\", touches the text next to it"},
        {fmt("(3x,a,f11.8)", word("H000000002"), 10000.0), atoms, head + "the charge of atom 2 (H), 10000, does not fit "
                                                                           "its field"},
        {fmt("(3x,a,1x,f8.3,f8.3)", word("H"), 1.0, 1e30), atoms,
         head + "the x coordinate of atom 3 (C), 1e+30 Angstrom, does not fit its field"},
        {fmt("(3x,a,1x,3f8.3)", word("H"), 1.0, 2.0, nan), atoms,
         head + "the y coordinate of atom 1 (O) is not a finite number"},
        {fmt("(3x,a,1x,a)", word("O1"), word("H1 H")), {},
         head + "the name \"H1 H\" holds a blank (field a) in the line \"   O1 H1 H\""},
        {fmt("(3x,a,a,a,1x,f8.3)", word("O1 "), word("H1 "), word("C1"), 1e30), names,
         head + "the number 1e+30 does not fit its field (f8.3) in the line \"   O1 H1 C1 ********\""},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.text, "w.rtp", c.label), c.message) << c.text;
}

// Three atoms, O, H and C, for the labels of the tests below.
void three_atoms() {
    reset_state();
    State& s = st();
    s.a = Vec1<AtomRec>(3);
    const int el[] = {8, 1, 6};
    for (int i = 1; i <= 3; ++i) s.a[i].index = el[i - 1];
}

// Of two fields that touch, the message names the one that fills its width,
// or both when both do; with no label, the one that fills is shown in its line.
TEST(Words, ATouchNamesTheFieldThatFillsItsWidth) {
    three_atoms();
    st().a[3].charge = -0.3953;
    const auto name = [](const char* n) { return word(fixlen(n, 10)); };
    // the atoms of an angle line, 2-1-3
    const Label angle = [](std::size_t item) { return item < 3 ? name_of(item == 0 ? 2 : item == 1 ? 1 : 3) : FieldName{}; };
    // Only item 1 is named, so a touch found on item 0 is shown in its line.
    const Label second_only = [](std::size_t item) { return item == 1 ? name_of(1) : FieldName{}; };
    const Label rtp_atom = [](std::size_t item) {
        return item == 0 ? name_of(3) : item == 1 ? atom_type_of(3) : item == 2 ? charge_of(3) : FieldName{};
    };
    const std::string head = "Unable to write file w.rtp: ";
    struct Case {
        const char* what;
        Formatted text;
        Label label;
        std::string message;
    };
    // When a full field touches a short one, only the full one is named and the other side is "the
    // text next to it". A right-justified "         H" has its blanks on the left, and so touches
    // the full name after it.
    const Case cases[] = {
        {"a full name before a short one", fmt("(3x,a,a,a)", name("H000000002"), name("O"), name("H")), angle,
         head + "the name of atom 2 (H), \"H000000002\", touches the text next to it"},
        {"a short name right-justified before a full one", fmt("(3x,a,a)", word("         H"), name("O000000001")),
         angle, head + "the name of atom 1 (O), \"O000000001\", touches the text next to it"},
        {"two full names", fmt("(3x,a,a,a)", name("H000000002"), name("O000000001"), name("H")), angle,
         head + "the name of atom 2 (H), \"H000000002\", touches the name of atom 1 (O), \"O000000001\""},
        {"a full type before a charge", fmt("(3x,a,2x,a,f11.8,i7)", name("C"), name("abcdefghij"), -0.3953, 3),
         rtp_atom,
         head + "the atom type of atom 3 (C), \"abcdefghij\", touches the charge of atom 3 (C), -0.3953"},
        {"a full type before a literal", fmt("(3x,a,2x,a,'x')", name("C"), name("abcdefghij")), rtp_atom,
         head + "the atom type of atom 3 (C), \"abcdefghij\", touches the text next to it"},
        {"across a join", fmt("(3x,a)", name("H000000002")) + fmt("(a,a)", name("O"), name("H")), angle,
         head + "the name of atom 2 (H), \"H000000002\", touches the text next to it"},
        {"the full one not labelled", fmt("(3x,a,a)", name("H000000002"), name("O")), second_only,
         head + "the name \"H000000002\" touches the text next to it (field a) in the line \"   H000000002\""},
        {"no label", fmt("(3x,a,a)", name("H000000002"), name("O")), {},
         head + "the name \"H000000002\" touches the text next to it (field a) in the line \"   H000000002\""},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.text, "w.rtp", c.label), c.message) << c.what << ": " << c.text;
    // a shorter type, or a charge with a blank in front, leaves them apart
    EXPECT_EQ(refusal(fmt("(3x,a,2x,a,f11.8,i7)", name("C"), name("abcdefghi"), -0.3953, 3)), "(written)");
    EXPECT_EQ(refusal(fmt("(3x,a,2x,a,f11.8,i7)", name("C"), name("abcdefghij"), 0.3953, 3)), "(written)");
}

// A word holds no character at which a reader of GROMACS files splits the
// line or stops reading it, and does not begin its line with a directive sign.
TEST(Words, NoCharacterAGromacsReaderStopsAt) {
    three_atoms();
    const auto name = [](const std::string& n) { return word(fixlen(n, 10)); };
    // Item 4 is the second name field of the line below: i6, a, i2 and "MOL" come first.
    const Label name_item = [](std::size_t item) { return item == 4 ? name_of(2) : FieldName{}; };
    const Label first_type = [](std::size_t item) { return item == 0 ? atom_type_of(1) : FieldName{}; };
    const std::string head = "Unable to write file w.itp: the ";
    // Built with a length because a NUL ends a C string; the literal is split so that "1" is not
    // read into the octal escape.
    const std::string nul("H\0" "1", 3);
    struct Case {
        std::string name;
        std::string flaw;   // "" written
    };
    // '#' and '[' inside a name that does not begin its line are written, as are quotes and signs.
    const Case inside[] = {
        {"H;1", "holds a semicolon"},          {";H1", "holds a semicolon"},      {"H1;", "holds a semicolon"},
        {"H\v1", "holds a vertical tab"},      {"H\f1", "holds a form feed"},    {"H\r1", "holds a carriage return"},
        {"H1\r", "holds a carriage return"},   {"H\n1", "holds a line end"},     {nul, "holds a NUL character"},
        {"H 1", "holds a blank"},              {"H\t1", "holds a blank"},        {"#H1", ""},
        {"[H1]", ""},                          {"H'", ""},                       {"H*+-()", ""},
    };
    for (const Case& c : inside) {
        // the name of atom 2 in an [ atoms ] line
        const Formatted f = fmt("(i6,5x,a,i2,6x,a,5x,a,i6,f14.8,f12.6)", 2, name("hw"), 1, "MOL", name(c.name), 2, 0.2,
                                1.008);
        const std::string shown = escaped(c.name);
        const std::string message = c.flaw.empty() ? "(written)" : head + "name of atom 2 (H), \"" + shown + "\", " + c.flaw;
        EXPECT_EQ(refusal(f, "w.itp", name_item), message) << shown;
    }
    const Case first[] = {
        {"#ow", "begins its line with \"#\""}, {"[ow", "begins its line with \"[\""}, {"o#w", ""}, {"ow]", ""},
    };
    for (const Case& c : first) {
        // the type of atom 1 begins its [ atomtypes ] line, after blanks or none
        const std::string message = c.flaw.empty() ? "(written)" : head + "atom type of atom 1 (O), \"" + c.name + "\", " + c.flaw;
        // With nothing before it, the type is the first item on its line.
        EXPECT_EQ(refusal(fmt("(a,i4,1x,2f12.6)", name(c.name), 8, 15.999, 0.0), "w.itp", first_type), message);
        // Leading blanks still leave the type first on its line.
        EXPECT_EQ(refusal(fmt("(2x,a,i4)", name(c.name), 8), "w.itp", first_type), message);
        // After the i6 number the type no longer begins the line, so it is written.
        EXPECT_EQ(refusal(fmt("(i6,a,i4)", 1, name(" " + c.name), 8), "w.itp", first_type), "(written)");
    }
    // one_word asks the same of a name alone
    EXPECT_TRUE(one_word(" C1  "));
    EXPECT_TRUE(one_word("#C1"));
    // Empty or blank-only names, and names with an inner blank, tab, semicolon, carriage return or
    // NUL, are refused.
    for (const std::string& n : std::vector<std::string>{"", "   ", "C 1", "C\t1", "C;1", "C1\r", nul})
        EXPECT_FALSE(one_word(n)) << escaped(n);
}

// Whatever a name holds, a line written holds it as one item to a reader that
// splits at white space, stops at ";" or NUL and takes a line that begins
// with "#" or "[" for a directive: the check of every byte in every place.
TEST(Words, AWrittenNameIsOneItemToAGromacsReader) {
    // Models the reader: the line is cut at the first ';' or NUL, which needs a two-character
    // std::string to hold the NUL, and is then split at white space. The blank added at the end
    // flushes the last item.
    const auto items_of = [](const std::string& line) {
        std::vector<std::string> v;
        const std::string text = line.substr(0, line.find_first_of(std::string(";\0", 2)));
        std::string item;
        for (char c : text + " ") {
            // std::isspace takes the byte as unsigned char, so bytes above 127 are not passed as
            // negative values.
            if (std::isspace(static_cast<unsigned char>(c))) {
                if (!item.empty()) v.push_back(item);
                item.clear();
            } else {
                item += c;
            }
        }
        return v;
    };
    // Every byte value is tried at the start, middle and end of a name. Lines the check refuses
    // are skipped, and each line written must hold exactly the expected count of items, with the
    // trimmed name in its place.
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        for (const std::string& n : {std::string(1, c) + "H1", "H" + std::string(1, c) + "1", "H1" + std::string(1, c)}) {
            // "H" is in every name, so from is never npos; for a blank, " H1" is expected back as
            // "H1".
            const std::size_t from = n.find_first_not_of(" \t"), to = n.find_last_not_of(" \t");
            const std::string w = n.substr(from, to + 1 - from);
            struct Line {
                Formatted text;
                std::size_t items, at;   // items of the line, the place of the name
            };
            // items and at per line: the atoms line has eight items with the name fifth, and the
            // others have four with the name first.
            const Line lines[] = {
                {fmt("(i6,5x,a,i2,6x,a,5x,a,i6,f14.8,f12.6)", 1, word(fixlen(n, 10)), 1, "MOL", word(fixlen(n, 10)), 1,
                     0.2, 1.008),
                 8, 4},
                {fmt("(a,i4,1x,2f12.6)", word(fixlen(n, 10)), 1, 1.008, 0.0), 4, 0},
                {fmt("(3x,a,2x,a,f11.8,i7)", word(fixlen(n, 10)), word(fixlen(n, 10)), 0.2, 1), 4, 0},
            };
            for (const Line& l : lines) {
                if (refusal(l.text) != "(written)") continue;
                SCOPED_TRACE("character " + std::to_string(code) + " in \"" + escaped(l.text) + "\"");
                const std::vector<std::string> v = items_of(l.text);
                ASSERT_EQ(v.size(), l.items);
                // The trimmed name must come back as one item, since blanks inside would split it.
                EXPECT_EQ(v[l.at], w);
                // The first item must not start a directive line.
                EXPECT_NE(v[0][0], '#');
                EXPECT_NE(v[0][0], '[');
            }
        }
    }
}

}  // namespace
}  // namespace varnok
