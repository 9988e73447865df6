/*
 * Tests loadbonded_param, which reads the sections $BOND, $ANGLE, $DIHEDRAL, $HARM_DIH and
 * $IMPROPER of bonded_param.dat into st().ff, converts units and reports bad lines by file and
 * line. The LibraryTest fixture gives each test a fresh global state and an empty folder. load
 * writes the text there as bonded_param.dat, runs the loader under a console capture and returns
 * what was printed. The tables are read from index 1, and periodic dihedral entries come before
 * harmonic ones. A successful load raises ff.generation, which stays 0 after a failed one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/state.hpp"
#include "tests/support/console_capture.hpp"
#include "tests/support/run_program.hpp"
#include "topology/library.hpp"

namespace varnok::test {
namespace {

// The five sections in the natural order, each closed by a blank line.
std::string library(const std::string& bond, const std::string& ang, const std::string& dih,
                    const std::string& harm, const std::string& imp) {
    return "; test library\n$BOND\n" + bond + "\n$ANGLE\n" + ang + "\n$DIHEDRAL\n" + dih + "\n$HARM_DIH\n" + harm +
           "\n$IMPROPER\n" + imp + "\n";
}

class LibraryTest : public ::testing::Test {
protected:
    // The loader fills global state, so each test starts from reset_state.
    void SetUp() override { reset_state(); }

    // Loads the text as bonded_param.dat; returns the console output.
    std::string load(const std::string& text, const std::string& input = "") {
        // Every call writes the same file name, so a second load in one test replaces the first
        // file.
        std::string path = dir_.write("bonded_param.dat", text);
        // input is what the capture offers as console input, such as the line end that answers a
        // Press ENTER prompt.
        ConsoleCapture cap(input);
        loadbonded_param(path);
        return cap.text();
    }
    // The message of the input error that loading the text raises.
    std::string load_error(const std::string& text) {
        try {
            load(text);
        } catch (const InputError& e) {
            return e.what();
        }
        // Reaching here means the load succeeded; the test is marked failed, and the empty message
        // then matches no expected text either.
        ADD_FAILURE() << "no input error for:\n" << text;
        return "";
    }

    // false: the folder starts empty, without the shipped data files.
    Workdir dir_{false};
};

TEST_F(LibraryTest, WorkedConversionsAndConsoleLines) {
    std::string out = load(library("ca-ha  300  1.5\n", "ca-ca-ha  40  120.0\n", "X-ca-ca-X  4  2.8  180.0  2.\n",
                                   "c-c-n-h  10.0  -120.0\n", "X-X-ca-ha  1.1  180.  2.\n"));
    EXPECT_EQ(out,
              "\n"
              " Prebuilt bonded parameters will be used, loading bonded_param.dat in current folder...\n"
              " Done! Totally loaded:\n"
              "     1 bond parameters\n"
              "     1 angle parameters\n"
              "     1 rotatable dihedral parameters\n"
              "     1 harmonic dihedral parameters\n"
              "     1 improper parameters\n");
    const FFLibrary& ff = st().ff;
    ASSERT_EQ(ff.bond.size(), 1);
    EXPECT_EQ(ff.bond[1].name[0], "ca");
    EXPECT_EQ(ff.bond[1].name[1], "ha");
    // k in kcal/mol/A^2 times 836.8 (4.184 x 100 x 2) gives 300 x 836.8 = 251040, and r0 1.5
    // Angstrom becomes 0.15 nm. Angle k is doubled in kJ/mol (40 x 8.368 = 334.72), while a0 stays
    // in degrees.
    EXPECT_DOUBLE_EQ(ff.bond[1].k, 251040.0);
    EXPECT_DOUBLE_EQ(ff.bond[1].r0, 0.15);
    EXPECT_DOUBLE_EQ(ff.ang[1].k, 334.72);
    EXPECT_DOUBLE_EQ(ff.ang[1].a0, 120.0);
    EXPECT_EQ(ff.ang[1].name[1], "ca");

    // Periodic and harmonic dihedrals share one table; nperiodic counts only the periodic ones.
    ASSERT_EQ(ff.dih.size(), 2);
    EXPECT_EQ(ff.nperiodic, 1);
    const FFDih& p = ff.dih[1];
    EXPECT_EQ(p.name[0], "X");
    EXPECT_EQ(p.name[3], "X");
    EXPECT_EQ(p.nterm, 1);
    // The barrier is divided by IDIVF and then converted: 2.8 / 4 x 4.184 = 2.9288.
    EXPECT_DOUBLE_EQ(p.kd[0], 2.9288);
    EXPECT_DOUBLE_EQ(p.p0[0], 180.0);
    EXPECT_EQ(p.pn[0], 2);
    const FFDih& h = ff.dih[2];
    // nterm -1 marks a harmonic entry; its k is doubled like a bond's (10 x 8.368 = 83.68), and pn
    // stays 0.
    EXPECT_EQ(h.nterm, -1);
    EXPECT_DOUBLE_EQ(h.kd[0], 83.68);
    EXPECT_DOUBLE_EQ(h.p0[0], -120.0);
    EXPECT_EQ(h.pn[0], 0);

    ASSERT_EQ(ff.imp.size(), 1);
    EXPECT_EQ(ff.imp[1].name[2], "ca");
    // Improper constants are converted with neither doubling nor division.
    EXPECT_DOUBLE_EQ(ff.imp[1].kd, 1.1 * 4.184);
    EXPECT_DOUBLE_EQ(ff.imp[1].p0, 180.0);
    EXPECT_EQ(ff.imp[1].pn, 2);
}

TEST_F(LibraryTest, ReverseSectionOrderLoadsTheSameAndHarmonicEntriesFollowThePeriodicOnes) {
    std::string dih;
    // Seven distinct names, each closed by a positive PN, make seven one-term entries.
    for (int k = 1; k <= 7; ++k) dih += "c" + std::to_string(k) + "-c-c-c  1  0.5  0.0  3.\n";
    const std::string harm = "hc-c3-c3-hc  5.0  60.0\nc-n-n-c  6.0  0.0\n";
    load(library("c-c 300 1.5\n", "c-c-c 40 120\n", dih, harm, "X-X-c-o 10.5 180. 2.\n"));
    const FFLibrary natural = st().ff;

    // The same sections in the opposite order: the harmonic entries still land after the seven
    // periodic ones, at 8 and 9.
    std::string out = load("$IMPROPER\nX-X-c-o 10.5 180. 2.\n\n$HARM_DIH\n" + harm + "\n$DIHEDRAL\n" + dih +
                           "\n$ANGLE\nc-c-c 40 120\n\n$BOND\nc-c 300 1.5\n\n");
    EXPECT_TRUE(has_line(out, "     7 rotatable dihedral parameters"));
    EXPECT_TRUE(has_line(out, "     2 harmonic dihedral parameters"));
    const FFLibrary& ff = st().ff;
    ASSERT_EQ(ff.dih.size(), 9);
    EXPECT_EQ(ff.nperiodic, 7);
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(ff.dih[n].name, natural.dih[n].name);
        EXPECT_EQ(ff.dih[n].nterm, n <= 7 ? 1 : -1);
        EXPECT_EQ(ff.dih[n].kd, natural.dih[n].kd);
    }
    EXPECT_EQ(ff.dih[1].name[0], "c1");
    EXPECT_EQ(ff.dih[8].name[0], "hc");
    // A reload raises generation even when the contents are the same.
    EXPECT_GT(ff.generation, natural.generation);
}

TEST_F(LibraryTest, LabelLines) {
    // A label inside other text is found; the first non-comment occurrence opens the section.
    load("; $BOND in a comment\n; ---- see $BOND ----\n"
         "bonds: $BOND here\nca-ha 300 1.5\n\n"
         "$BOND again\nc-c 1 1\n\n"
         "$ANGLE\n\n$DIHEDRAL\n\n$HARM_DIH\n\n$IMPROPER\n\n");
    // Comment lines holding $BOND are passed over, and the later "$BOND again" opens nothing, so
    // only ca-ha is loaded.
    ASSERT_EQ(st().ff.bond.size(), 1);
    EXPECT_EQ(st().ff.bond[1].name[0], "ca");
}

TEST_F(LibraryTest, MissingLabelIsAFatalStopNamingTheSection) {
    const std::string full = library("c-c 300 1.5\n", "c-c-c 40 120\n", "", "", "");
    for (std::string label : {"$BOND", "$ANGLE", "$DIHEDRAL", "$HARM_DIH", "$IMPROPER"}) {
        SCOPED_TRACE(label);
        reset_state();
        std::string text = full;
        // Inserting ";" before the label turns its line into a comment, so the label is no longer
        // found.
        text.replace(text.find(label + "\n"), 0, ";");   // the label stands only on a comment line
        std::string path = dir_.write("bonded_param.dat", text);
        // The line end answers the Press ENTER prompt that comes before the stop.
        ConsoleCapture cap("\n");
        EXPECT_THROW(loadbonded_param(path), FatalStop);
        EXPECT_TRUE(has_line(cap.text(), " Error: Unable to find " + label + " field in bonded_param.dat!"));
        EXPECT_TRUE(has_line(cap.text(), " Press ENTER button to exit program"));
        EXPECT_EQ(cap.text().find("Done!"), std::string::npos);
        // generation 0: the stop leaves the library unloaded.
        EXPECT_EQ(st().ff.generation, 0);
    }
}

TEST_F(LibraryTest, SectionEndsAtABlankLineOrADollarAndCommentsAreSkipped) {
    std::string out = load(
        "$BOND\n\nca-ha 300 1.5\n\n"                                  // empty section: the data after it is not read
        "$ANGLE\n; comment\nc-c-c 40 120\n   \nc-c-h 50 110\n\n"      // a line of blanks ends the section
        "$DIHEDRAL\nc-c-c-c 1 0.5 0.0 3.\n; a note with $ ends it\nh-c-c-h 1 0.5 0.0 3.\n\n"
        "$HARM_DIH\n\n$IMPROPER\nX-X-c-o 10.5 180. 2.\n$END\n");
    // The blank line right after $BOND ends that section at once, so ca-ha is never read.
    // Likewise, the line of spaces stops $ANGLE after c-c-c, and the comment holding $ stops
    // $DIHEDRAL after c-c-c-c.
    EXPECT_TRUE(has_line(out, "     0 bond parameters"));
    EXPECT_TRUE(has_line(out, "     1 angle parameters"));
    EXPECT_TRUE(has_line(out, "     1 rotatable dihedral parameters"));
    EXPECT_TRUE(has_line(out, "     1 improper parameters"));
    EXPECT_EQ(st().ff.ang[1].name[2], "c");

    // Windows line ends load the same.
    load("$BOND\r\nca-ha 300 1.5\r\n\r\n$ANGLE\r\n\r\n$DIHEDRAL\r\nc-c-c-c 1 0.5 0.0 3.\r\n\r\n"
         "$HARM_DIH\r\n\r\n$IMPROPER\r\n\r\n");
    ASSERT_EQ(st().ff.bond.size(), 1);
    EXPECT_DOUBLE_EQ(st().ff.bond[1].r0, 0.15);
    // Both values read correctly, so the carriage return is not left in the last item of a line.
    EXPECT_EQ(st().ff.dih[1].pn[0], 3);
}

TEST_F(LibraryTest, MultiTermGroups) {
    load(library("", "", "ca-ca-ca-ca 1 0.1 0.0 -1.\n; between the terms\nca-ca-ca-ca 1 0.2 90.0 -2.\n"
                        "cb-ca-ca-cb 2 0.6 180.0 3.  words after the PN\n"
                        "c-c-c-c 1 1.0 0.0 2.\n"
                        "h-c-c-h 1 0.3 0.0 -3.\nh-c-c-h 1 0.4 0.0 0.\n",
                 "", ""));
    const FFLibrary& ff = st().ff;
    // A negative PN keeps a group open and a positive one closes it. The first three lines make
    // one entry, c-c-c-c makes another, and the h-c-c-h pair a third.
    ASSERT_EQ(ff.nperiodic, 3);
    const FFDih& g = ff.dih[1];
    EXPECT_EQ(g.nterm, 3);
    EXPECT_EQ(g.name[0], "cb");   // the names of the last line of the group
    // PN is stored as its magnitude, and each line's barrier is divided by its own IDIVF, so the
    // third term is 0.6 / 2 x 4.184.
    EXPECT_EQ(g.pn, (std::array<int, 5>{1, 2, 3, 0, 0}));
    EXPECT_DOUBLE_EQ(g.kd[1], 0.2 * 4.184);
    EXPECT_DOUBLE_EQ(g.kd[2], 0.6 / 2 * 4.184);
    EXPECT_DOUBLE_EQ(g.p0[1], 90.0);
    EXPECT_EQ(ff.dih[2].nterm, 1);
    // A group still open at the end of the section is one entry with its terms.
    EXPECT_EQ(ff.dih[3].nterm, 2);
    // A PN of 0. does not close the group: it becomes the second term, and the group ends only
    // with the section.
    EXPECT_EQ(ff.dih[3].pn[0], 3);
    EXPECT_EQ(ff.dih[3].pn[1], 0);

    // "$" among the words after the PN ends the section; that line is not loaded.
    load(library("", "", "c-c-c-c 1 1.0 0.0 2.\nh-c-c-h 1 0.3 0.0 3.  cost $5\n", "", ""));
    // The h-c-c-h line holding $ is dropped, leaving one entry.
    EXPECT_EQ(st().ff.nperiodic, 1);
}

// Minus signs: between the names of a dihedral line "-" joins names, after
// the fourth name it is a sign; in $BOND and $ANGLE lines every "-" is a blank.
TEST_F(LibraryTest, MinusSignsOfNumbersAfterDihedralNamesStay) {
    struct Case {
        const char* line;
        const char* last;   // the fourth name
        int nterm;
        std::array<int, 2> pn;
        double p0;
    };
    // The first three lines are one two-term group whether blanks, hyphens or commas separate the
    // items. In "X -c -c -X" a blank before a hyphen still joins names, and -120 keeps its sign.
    // In "ca-ca-ca-ha-1" the hyphen after the fourth name only separates, so IDIVF is 1.
    const Case cases[] = {
        {"ca-ca-ca-ha 1 0.4 0.0 -3.\nca-ca-ca-ha 1 0.1 180.0 2.\n", "ha", 2, {3, 2}, 0.0},
        {"ca ca ca ha 1 0.4 0.0 -3.\nca ca ca ha 1 0.1 180.0 2.\n", "ha", 2, {3, 2}, 0.0},
        {"ca ca-ca ha 1 0.4 0.0 -3.\nca,ca,ca,ha,1,0.1,180.0,2.\n", "ha", 2, {3, 2}, 0.0},
        {"X -c -c -X    4    1.200  -120.000  2.000\n", "X", 1, {2, 0}, -120.0},
        {"c c n h 1 2.0 -120.0 2.\n", "h", 1, {2, 0}, -120.0},
        {"ca-ca-ca-ha-1 0.4 -60.0 1.\n", "ha", 1, {1, 0}, -60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        load(library("", "", c.line, "", ""));
        ASSERT_EQ(st().ff.nperiodic, 1);
        const FFDih& e = st().ff.dih[1];
        EXPECT_EQ(e.name[3], c.last);
        EXPECT_EQ(e.nterm, c.nterm);
        EXPECT_EQ(e.pn[0], c.pn[0]);
        EXPECT_EQ(e.pn[1], c.pn[1]);
        EXPECT_DOUBLE_EQ(e.p0[0], c.p0);
    }
    const std::pair<const char*, double> harms[] = {
        {"c c n h 10.0 -120.0\n", 10.0}, {"c-c-n-h 10.0 -120.0\n", 10.0}, {"c-c-n-h -10.0 -120.0\n", -10.0}};
    for (const auto& [harm, k] : harms) {
        SCOPED_TRACE(harm);
        load(library("", "", "", harm, ""));
        const FFDih& h = st().ff.dih[1];
        EXPECT_EQ(h.name[3], "h");
        EXPECT_DOUBLE_EQ(h.p0[0], -120.0);
        // A harmonic k keeps its sign too: -10.0 becomes -10 x 8.368.
        EXPECT_DOUBLE_EQ(h.kd[0], k * 4.184 * 2);
    }
    // $BOND and $ANGLE: every "-" is a blank.
    load(library("c-c  -300  1.5\n", "c-c-c  -40  120\n", "", "", ""));
    // The hyphens before 300 and 40 are read as blanks, so the constants stay positive: 251040 and
    // 334.72.
    EXPECT_DOUBLE_EQ(st().ff.bond[1].k, 251040.0);
    EXPECT_DOUBLE_EQ(st().ff.ang[1].k, 334.72);
}

// $IMPROPER lines follow the dihedral rule: the numbers keep their signs.
TEST_F(LibraryTest, ImproperNumbersKeepTheirSigns) {
    struct Case {
        const char* line;
        std::array<const char*, 4> names;
        double kd, p0;
        int pn;
    };
    // Unlike a dihedral PN, an improper PN keeps its sign (-2 stays -2). Words after the PN are
    // ignored, even a signed number such as -5.
    const Case cases[] = {
        {"X-X-c-o 10.5 -170. 2.\n", {"X", "X", "c", "o"}, 10.5, -170.0, 2},
        {"X -X -c -o   10.5  -170.  2.\n", {"X", "X", "c", "o"}, 10.5, -170.0, 2},
        {"X X c o -1.1 180. 2.\n", {"X", "X", "c", "o"}, -1.1, 180.0, 2},
        {"X-X-ca-ha-1.1 -180. -2.\n", {"X", "X", "ca", "ha"}, 1.1, -180.0, -2},   // the hyphen after the 4th name joins
        {"X-X-ca-ha 1.1 180. 2. -5 words\n", {"X", "X", "ca", "ha"}, 1.1, 180.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        load(library("", "", "", "", c.line));
        ASSERT_EQ(st().ff.imp.size(), 1);
        const FFImp& m = st().ff.imp[1];
        for (int k = 0; k < 4; ++k) EXPECT_EQ(m.name[static_cast<std::size_t>(k)], c.names[static_cast<std::size_t>(k)]);
        EXPECT_DOUBLE_EQ(m.kd, c.kd * 4.184);
        EXPECT_DOUBLE_EQ(m.p0, c.p0);
        EXPECT_EQ(m.pn, c.pn);
    }
}

TEST_F(LibraryTest, NamesAreCutToTenCharacters) {
    load(library("abcdefghijkl-ha 300 1.5\n", "", "", "", ""));
    // abcdefghijkl keeps only its first ten characters.
    EXPECT_EQ(st().ff.bond[1].name[0], "abcdefghij");
}

TEST_F(LibraryTest, TablesGrowWithTheFileAndAreReloadedFromScratch) {
    std::string bonds;
    // All 12000 lines load, and the count fills its six-column field.
    for (int k = 0; k < 12000; ++k) bonds += "t" + std::to_string(k) + "-ha 300 1.5\n";
    std::string out = load(library(bonds, "", "", "", ""));
    EXPECT_TRUE(has_line(out, " 12000 bond parameters"));
    EXPECT_EQ(st().ff.bond[12000].name[0], "t11999");
    const int gen = st().ff.generation;

    load(library("c-c 300 1.5\n", "", "", "", ""));
    // A second load starts from empty tables rather than appending: one bond, not 12001.
    EXPECT_EQ(st().ff.bond.size(), 1);
    EXPECT_GT(st().ff.generation, gen);
}

TEST_F(LibraryTest, MalformedFilesAreInputErrorsNamingFileAndLine) {
    struct Case {
        std::string text;
        std::string where;   // expected in the message
    };
    // Every message names bonded_param.dat and the line counted from the start of the file. An
    // IDIVF must be a nonzero integer, and a PN must fit an integer.
    const Case cases[] = {
        {library("ca-ha 300\n", "", "", "", ""), "line 3)"},                             // too few items
        {library("ca-ha 300 / 1.5\n", "", "", "", ""), "line 3)"},                       // cut short by "/"
        {library("ca-ha 300,,1.5\n", "", "", "", ""), "line 3)"},                        // an empty item
        {library("ca-ha 3x0 1.5\n", "", "", "", ""), "line 3)"},                         // malformed number
        {library("", "", "c-c-c-c 1.0 0.5 0.0 3.\n", "", ""), "line 7)"},                // IDIVF with a point
        {library("", "", "c-c-c-c 0 0.5 0.0 3.\n", "", ""), "line 7)"},                  // IDIVF 0
        {library("", "", "c-c-c-c 1 0.5 0.0 -3.\nc-c-c-c 1 0.5 0.0 1e10\n", "", ""), "line 8)"},   // PN beyond an integer
        {library("", "", "", "c-c-n-h 10.0\n", ""), "line 9)"},
        {library("", "", "", "", "X-X-c-o 10.5 180.\n"), "line 11)"},
        {"$BOND\n\n$ANGLE\n\n$DIHEDRAL\n\n$HARM_DIH\n\n$IMPROPER\nX-X-c-o 10.5 180. 2.\n", "line 10)"},   // no end line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset_state();
        std::string msg = load_error(c.text);
        EXPECT_NE(msg.find("bonded_param.dat"), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.where), std::string::npos) << msg;
        EXPECT_EQ(st().ff.generation, 0);
    }
    std::string six;
    for (int t = 1; t <= 6; ++t) six += "c-c-c-c 1 0.5 0.0 " + std::string(t < 6 ? "-" : "") + std::to_string(t) + ".\n";
    std::string msg = load_error(library("", "", six, "", ""));
    EXPECT_NE(msg.find("line 12)"), std::string::npos) << msg;
    std::string five;
    for (int t = 1; t <= 5; ++t) five += "c-c-c-c 1 0.5 0.0 " + std::string(t < 5 ? "-" : "") + std::to_string(t) + ".\n";
    load(library("", "", five, "", ""));
    EXPECT_EQ(st().ff.dih[1].nterm, 5);
    EXPECT_EQ(st().ff.dih[1].pn[4], 5);
}

// A number that is not finite, or becomes so in its unit conversion, or that
// its field in the .itp or .rtp cannot hold, ends the load naming the line.
TEST_F(LibraryTest, NumbersThatTheTopologyCannotCarryAreInputErrors) {
    struct Case {
        std::string text;
        const char* where;
        const char* fault;
    };
    auto bond = [](const std::string& l) { return library(l, "", "", "", ""); };
    auto angle = [](const std::string& l) { return library("", l, "", "", ""); };
    auto dih = [](const std::string& l) { return library("", "", l, "", ""); };
    auto harm = [](const std::string& l) { return library("", "", "", l, ""); };
    auto imp = [](const std::string& l) { return library("", "", "", "", l); };
    const char* nonfinite = "a number that is not finite (";
    const char* converted = "a number that is not finite after its unit conversion (1e+308)";
    const char* field = "a number that its output field cannot hold (";
    // Bond k 1.2e97 x 836.8 = 1.004e100 needs a three-digit exponent, which (1p,e14.6) writes
    // without its E. An r0 of 1e7 Angstrom is 1e6 nm, too wide for its field, and a dihedral kd of
    // 3000 x 4.184 = 12552 overflows f10.5. A PN of 100000 overflows (i4), while a PN of 1000 in
    // magnitude fills all four columns and so touches the number before it.
    const Case cases[] = {
        {bond("c3-c3 Inf 1.5350\n"), "line 3)", "(Infinity)"},
        {bond("c3-c3 300 Infinity\n"), "line 3)", nonfinite},
        {bond("c3-c3 NaN 1.5350\n"), "line 3)", "NaN"},
        {bond("c3-c3 1e999 1.5350\n"), "line 3)", "a number too large for a double (1e999) in a $BOND line"},
        {dih("X-c3-c3-X 1 1.4 0.0 -1d400\n"), "line 7)", "too large for a double (-1d400) in a $DIHEDRAL line"},
        {bond("c3-c3 1e308 1.5350\n"), "line 3)", converted},   // x 836.8
        {bond("c3-c3 1.2e97 1.5350\n"), "line 3)", "is written as \"  1.004160+100\" in (1p,e14.6)"},
        {bond("c3-c3 300 1e7\n"), "line 3)", "is written as \"************\""},
        {angle("c3-c3-c3 40 Infinity\n"), "line 5)", nonfinite},
        {angle("c3-c3-c3 1e308 109.5\n"), "line 5)", converted},
        {angle("c3-c3-c3 1.2e99 109.5\n"), "line 5)", field},
        {angle("c3-c3-c3 40 1e4\n"), "line 5)", field},         // f8.3 in the .rtp
        {dih("X-c3-c3-X 1 1e308 0.0 3.\n"), "line 7)", converted},
        {dih("X-c3-c3-X 1 1.4 Inf 3.\n"), "line 7)", nonfinite},
        {dih("X-c3-c3-X 1 1.4 NaN 3.\n"), "line 7)", "NaN"},
        {dih("X-c3-c3-X 1 1.4 0.0 Inf\n"), "line 7)", nonfinite},
        {dih("X-c3-c3-X 1 1.4 0.0 -3.\nX-c3-c3-X 1 1.4 0.0 NaN\n"), "line 8)", "NaN"},
        {dih("X-c3-c3-X 1 3000 0.0 3.\n"), "line 7)", field},   // kd 12552 kJ/mol in f10.5
        {dih("X-c3-c3-X 1 1.4 1e6 3.\n"), "line 7)", field},
        {dih("X-c3-c3-X 1 1.4 0.0 100000.\n"), "line 7)", "is written as \"****\" in (i4)"},
        {dih("X-c3-c3-X 1 1.4 0.0 -1000.\n"), "line 7)", "right after another number"},
        {harm("c-c-n-h 1e308 -120.0\n"), "line 9)", converted},
        {harm("c-c-n-h 10.0 -Inf\n"), "line 9)", "(-Infinity)"},
        {harm("c-c-n-h 1.2e99 -120.0\n"), "line 9)", field},
        {harm("c-c-n-h 1e-103 -120.0\n"), "line 9)", "\"  8.368000-103\""},   // a tiny one loses its "E" too
        {imp("X-X-c-o 1e308 180. 2.\n"), "line 11)", converted},
        {imp("X-X-c-o 10.5 Inf 2.\n"), "line 11)", nonfinite},
        {imp("X-X-c-o 10.5 -Inf 2.\n"), "line 11)", "(-Infinity)"},
        {imp("X-X-c-o 10.5 180. NaN\n"), "line 11)", "NaN"},
        {imp("X-X-c-o 10.5 180. 1000.\n"), "line 11)", "\"1000\" in (i4) right after another number"},
        {imp("X-X-c-o 10.5 180. 99999.\n"), "line 11)", "\"****\""},
        {imp("X-X-c-o 10.5 180. -100.\n"), "line 11)", field},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset_state();
        std::string msg = load_error(c.text);
        EXPECT_NE(msg.find("line of bonded_param.dat (file "), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.where), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.fault), std::string::npos) << msg;
        EXPECT_EQ(st().ff.generation, 0);
    }
    // The largest values each field holds still load.
    load(library("c3-c3 1.1e97 1e5\n", "c3-c3-c3 1.1e99 9999.9\n", "X-c3-c3-X 1 2390 -999.9 -999.\nX-c3-c3-X 1 1 0 999.\n",
                 "c-c-n-h 1.1e99 -99999.9\n", "X-X-c-o 2390 99999.9 -99.\n"));
    EXPECT_EQ(st().ff.bond.size(), 1);
    EXPECT_EQ(st().ff.dih[1].pn[0], 999);
    EXPECT_EQ(st().ff.imp[1].pn, -99);
}

// Repeat counts near 2^63 neither overflow the item count nor hide the items.
TEST_F(LibraryTest, HugeRepeatCounts) {
    // 9223372036854775807*1.5 repeats 1.5 for every item left, giving both k and r0 of the bond,
    // and likewise *2. gives p0 and pn of the improper.
    load(library("c3-c3 9223372036854775807*1.5\n", "", "", "", "X-X-c-o 10.5 9223372036854775807*2.\n"));
    EXPECT_DOUBLE_EQ(st().ff.bond[1].k, 1.5 * 836.8);
    EXPECT_DOUBLE_EQ(st().ff.bond[1].r0, 0.15);
    EXPECT_DOUBLE_EQ(st().ff.imp[1].p0, 2.0);
    EXPECT_EQ(st().ff.imp[1].pn, 2);
    // Null items are empty items, whatever their count.
    reset_state();
    // A repeat count with no value after it is an empty item and fails like ",," does.
    std::string msg = load_error(library("c3-c3 9223372036854775807*\n", "", "", "", ""));
    EXPECT_NE(msg.find("an empty item"), std::string::npos) << msg;
    EXPECT_NE(msg.find("line 3)"), std::string::npos) << msg;
}

// A missing file is an InputError naming the file, not a FatalStop.
TEST_F(LibraryTest, MissingFileIsAnInputError) {
    ConsoleCapture cap;
    try {
        loadbonded_param(dir_.path() + "/bonded_param.dat");
        ADD_FAILURE() << "no input error";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("bonded_param.dat"), std::string::npos) << e.what();
    }
}

TEST_F(LibraryTest, ShippedLibrary) {
    std::string out;
    {
        ConsoleCapture cap;
        loadbonded_param(std::string(VARNOK_DATA_DIR) + "/bonded_param.dat");
        out = cap.text();
    }
    // These counts follow the shipped data file, so they change whenever that file does.
    EXPECT_TRUE(has_line(out, "   791 bond parameters"));
    EXPECT_TRUE(has_line(out, "  4071 angle parameters"));
    EXPECT_TRUE(has_line(out, "   639 rotatable dihedral parameters"));
    EXPECT_TRUE(has_line(out, "     0 harmonic dihedral parameters"));
    EXPECT_TRUE(has_line(out, "    38 improper parameters"));
    const FFLibrary& ff = st().ff;
    int nlines = 0;
    for (const FFDih& e : ff.dih) nlines += e.nterm;
    // The shipped file has no harmonic entries, so every nterm is positive, and 639 entries hold
    // 714 term lines.
    EXPECT_EQ(nlines, 714);
    EXPECT_EQ(ff.bond[1].name, (std::array<std::string, 2>{"ow", "hw"}));
    EXPECT_EQ(ff.dih[1].name, (std::array<std::string, 4>{"X", "c", "c", "X"}));
    EXPECT_DOUBLE_EQ(ff.dih[1].kd[0], 1.2 / 4 * 4.184);
    // impropers from the most general to the most specific
    EXPECT_EQ(ff.imp[1].name, (std::array<std::string, 4>{"X", "X", "c", "o"}));
    EXPECT_EQ(ff.imp[6].name, (std::array<std::string, 4>{"X", "o", "c", "o"}));
    EXPECT_EQ(ff.imp[9].name, (std::array<std::string, 4>{"c", "c2", "c2", "c3"}));
}

}  // namespace
}  // namespace varnok::test
