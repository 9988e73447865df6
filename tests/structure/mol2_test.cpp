// .mol2 reader: atoms, charges, element from the atom type, bond codes, cell, errors.
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "tests/structure/structure_fixture.hpp"

namespace varnok::test {
namespace {

// A .mol2 text; atom lines are "name x y z type [charge]" and bond lines "i j type".
std::string mol2(const std::vector<std::string>& atoms, const std::vector<std::string>& bonds, bool charges = true,
                 const std::string& tail = "") {
    std::string t = "@<TRIPOS>MOLECULE\ntest\n " + std::to_string(atoms.size()) + " " + std::to_string(bonds.size()) +
                    " 0 0 0\nSMALL\n" + (charges ? "GASTEIGER" : "NO_CHARGES") + "\n\n@<TRIPOS>ATOM\n";
    int k = 0;
    for (const auto& a : atoms) {
        std::string line = a;
        // The last blank splits off the charge, the final word of each atom text.
        std::size_t last = line.rfind(' ');
        // With charges: name x y z type 1 UNL1 charge; without: name x y z type
        line = charges ? line.substr(0, last) + " 1 UNL1 " + line.substr(last + 1) : line.substr(0, last);
        t += "  " + std::to_string(++k) + " " + line + "\n";
    }
    // No bond header is written for zero bonds, so a file can lack the bond section altogether.
    if (!bonds.empty()) t += "@<TRIPOS>BOND\n";
    k = 0;
    for (const auto& b : bonds) t += "  " + std::to_string(++k) + " " + b + "\n";
    // tail follows the bonds, for example a CRYSIN section.
    return t + tail;
}

using Mol2Test = StructureTest;

TEST_F(Mol2Test, EthanolAtomsChargesAndBonds) {
    use_test_file("structure/ethanol.mol2");
    setbondcrit();
    readmol2();
    const State& s = st();
    ASSERT_EQ(s.ncenter(), 9);
    EXPECT_EQ(s.iatmchg, 1);
    EXPECT_EQ(s.ifpbc, 0);
    // index holds the atomic number: 6 for carbon, 8 for oxygen, 1 for hydrogen.
    EXPECT_EQ(s.a[1].index, 6);
    EXPECT_EQ(s.a[3].index, 8);
    EXPECT_EQ(s.a[9].index, 1);
    EXPECT_EQ(s.a[3].name, "O");
    // Coordinates are stored in Bohr; multiplying by b2a gives back the Angstrom of the file.
    EXPECT_NEAR(s.a[3].x * units::b2a, 3.0515, 1e-12);
    EXPECT_NEAR(s.a[3].z * units::b2a, 1.1647, 1e-12);
    EXPECT_DOUBLE_EQ(s.a[9].charge, 0.2094);
    std::vector<std::array<int, 3>> want = {{1, 2, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1},
                                            {2, 3, 1}, {2, 7, 1}, {2, 8, 1}, {3, 9, 1}};
    // bonded_pairs lists {i, j, order} with i < j in ascending order, so the expected list is
    // sorted.
    EXPECT_EQ(bonded_pairs(), want);
    // A clean file prints nothing.
    EXPECT_EQ(output(), "");
}

TEST_F(Mol2Test, BondCodesInTestOrderAndLaterLinesOverwrite) {
    use_file("codes.mol2", mol2({"C1 0 0 0 C.ar 0", "C2 1 0 0 C.ar 0", "C3 2 0 0 C.ar 0", "C4 3 0 0 C.ar 0",
                                 "C5 4 0 0 C.ar 0", "C6 5 0 0 C.ar 0"},
                                {"1 2 ar", "1 3 Ar", "1 4 am", "1 5 2", "1 6 un", "2 3 nc", "2 4 du", "2 5 0",
                                 "2 6 3", "3 4 1", "4 3 ar", "5 6 2", "6 5 nc"}));
    readmol2();
    std::vector<std::array<int, 3>> want = {{1, 2, -1}, {1, 3, -1}, {1, 4, 1}, {1, 5, 2}, {2, 6, 3}, {3, 4, -1}};
    EXPECT_EQ(bonded_pairs(), want);
}

TEST_F(Mol2Test, ElementFromTypeText) {
    use_file("types.mol2", mol2({"A 0 0 0 C.ar 0", "B 1 0 0 Cl 0", "C 2 0 0 cl 0", "D 3 0 0 N.am 0",
                                 "E 4 0 0 H 0", "F 5 0 0 O.co2 0", "G 6 0 0 Br 0", "H 7 0 0 Fe.oh 0"},
                                {}));
    readmol2();
    std::vector<int> got;
    for (const AtomRec& a : st().a) got.push_back(a.index);
    // The text before the dot names the element, in any letter case: cl is chlorine and Fe.oh is
    // iron.
    EXPECT_EQ(got, (std::vector<int>{6, 17, 17, 7, 1, 8, 35, 26}));
}

TEST_F(Mol2Test, LowerCaseForceFieldTypesGiveTheirFirstLetter) {
    struct Case {
        const char* type;
        int want;
    };
    // The letter case decides: lower-case ca and na are carbon and nitrogen by their first letter,
    // while Ca, CA and Na are calcium and sodium; lower-case cl and br still name their two-letter
    // elements.
    const Case cases[] = {
        {"ca", 6},  {"nb", 7},  {"na", 7},    {"os", 8},    {"cs", 6},    {"c3", 6},  {"oh", 8},    {"hc", 1},
        {"f", 9},   {"i", 53},  {"s6", 16},   {"p5", 15},   {"cl", 17},   {"br", 35}, {"n3", 7},    {"cx", 6},
        {"C.ar", 6}, {"N.am", 7}, {"Cl", 17}, {"Br", 35},   {"Ca", 20},   {"Na", 11}, {"CA", 20},
    };
    std::vector<std::string> atoms;
    for (const Case& c : cases)
        atoms.push_back("X 0 0 " + std::to_string(atoms.size()) + " " + c.type + " 0");
    use_file("gaff.mol2", mol2(atoms, {}));
    readmol2();
    ASSERT_EQ(st().ncenter(), static_cast<int>(std::size(cases)));
    for (int i = 1; i <= st().ncenter(); ++i)
        EXPECT_EQ(st().a[i].index, cases[i - 1].want) << cases[i - 1].type;
}

TEST_F(Mol2Test, AntechamberFileWithGaffTypes) {
    use_test_file("structure/ethanol_gaff.mol2");
    readmol2();
    std::vector<int> got;
    for (const AtomRec& a : st().a) got.push_back(a.index);
    EXPECT_EQ(got, (std::vector<int>{6, 6, 8, 1, 1, 1, 1, 1, 1}));
    // The charge is taken from the file as written.
    EXPECT_DOUBLE_EQ(st().a[3].charge, -0.5999);
    EXPECT_EQ(bonded_pairs().size(), 8u);
    EXPECT_EQ(output(), "");
}

TEST_F(Mol2Test, UnknownElementIsFatalAndCountsAtomPosition) {
    for (const std::string type : {"Du", "LP", "Any", "lp", "du"}) {
        SCOPED_TRACE(type);
        // fresh resets the shared state between iterations.
        fresh();
        // Ids in the file start at 7; the message counts positions.
        use_file("bad.mol2", "@<TRIPOS>MOLECULE\nx\n 2 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n"
                             " 7 C1 0 0 0 C.3\n 8 X 1 0 0 " + type + "\n");
        EXPECT_THROW(readmol2(), FatalStop);
        // The position is printed right-aligned in five columns and the file's type text is
        // quoted, followed by the prompt to press ENTER.
        EXPECT_EQ(output(), " Error: Unable to recognize element for atom     2 (" + type +
                                ")\n Please fix your mol2 file. Now press ENTER button to exit\n");
    }
}

TEST_F(Mol2Test, NoChargesLabelAnywhereSwitchesChargesOff) {
    const std::string texts[] = {
        // as the charge-type line
        mol2({"O 0 0 0 O.3 -0.8", "H 0.96 0 0 H 0.4"}, {"1 2 1"}, false),
        // inside another section
        "@<TRIPOS>MOLECULE\nw\n 2 1\nSMALL\nUSER\n@<TRIPOS>ATOM\n 1 O 0 0 0 O.3\n 2 H 0.96 0 0 H\n"
        "@<TRIPOS>BOND\n 1 1 2 1\n@<TRIPOS>SUBSTRUCTURE\n 1 NO_CHARGES 1\n",
    };
    for (const auto& t : texts) {
        fresh();
        use_file("nc.mol2", t);
        readmol2();
        EXPECT_EQ(st().iatmchg, 0);
        // With charges off every charge is exactly zero.
        EXPECT_EQ(st().a[1].charge, 0.0);
        EXPECT_EQ(st().a[2].index, 1);
        EXPECT_EQ(bonded_pairs(), (std::vector<std::array<int, 3>>{{1, 2, 1}}));
    }
}

TEST_F(Mol2Test, NoChargesInAnyCase) {
    use_test_file("structure/water_nocharges.mol2");
    readmol2();
    EXPECT_EQ(st().iatmchg, 0);
    EXPECT_EQ(st().ncenter(), 3);
    EXPECT_EQ(st().a[1].charge, 0.0);
    EXPECT_NEAR(st().a[2].x * units::b2a, 1.9174, 1e-12);
    EXPECT_EQ(bonded_pairs(), (std::vector<std::array<int, 3>>{{1, 2, 1}, {1, 3, 1}}));
    // The label is matched in any letter case.
    for (const std::string label : {"no_charges", "NO_charges", "No_Charges"}) {
        fresh();
        use_file("nc.mol2",
                 "@<TRIPOS>MOLECULE\nw\n 2 0\nSMALL\n" + label + "\n@<TRIPOS>ATOM\n 1 O 0 0 0 O.3\n 2 H 0.96 0 0 H\n");
        readmol2();
        EXPECT_EQ(st().iatmchg, 0) << label;
        EXPECT_EQ(st().a[2].index, 1) << label;
    }
}

TEST_F(Mol2Test, HugeAtomCountEndsAtTheEndOfTheFile) {
    // a few bytes declaring 100,000,000 atoms (and bonds): no room is made for them first
    const std::string atoms = "SMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n 1 O 0 0 0 O.3\n 2 H 0.96 0 0 H\n";
    // The third case declares 2 atoms and 100,000,000 bonds, so it fails inside the bond section.
    for (const std::string counts : {"100000000 0", "2147483647 2147483647", "2 100000000"}) {
        SCOPED_TRACE(counts);
        fresh();
        use_file("huge.mol2", "@<TRIPOS>MOLECULE\nx\n" + counts + "\n" + atoms +
                                  (counts[0] == '2' && counts[1] == ' ' ? "@<TRIPOS>BOND\n 1 1 2 1\n" : ""));
        try {
            readmol2();
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            // The error is reached at the end of the file and names it, instead of the counts
            // being used to make room first.
            EXPECT_NE(std::string(e.what()).find("end of file"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("huge.mol2"), std::string::npos) << e.what();
        }
    }
}

TEST_F(Mol2Test, CommentedLabelIsNotSeenAndShortAtomLineTakesChargeFromNextLine) {
    // The ';' line hides its NO_CHARGES, so charges stay on under USER. Atom 1's line ends before
    // its charge, so the first word of the next line, −0.8, is taken and the rest of that line is
    // skipped; atom 2 is then read from the line after.
    use_file("c.mol2", "; NO_CHARGES\n@<TRIPOS>MOLECULE\nw\n 2 0\nSMALL\nUSER\n@<TRIPOS>ATOM\n"
                       " 1 O 0 0 0 O.3 1 WAT\n -0.8 rest of line skipped\n 2 H 0.96 0 0 H 1 WAT 0.4\n");
    readmol2();
    EXPECT_EQ(st().iatmchg, 1);
    EXPECT_DOUBLE_EQ(st().a[1].charge, -0.8);
    EXPECT_DOUBLE_EQ(st().a[2].charge, 0.4);
    EXPECT_NEAR(st().a[2].x * units::b2a, 0.96, 1e-12);
}

TEST_F(Mol2Test, SlashKeepsTheTypeTextsOfTheLineBefore) {
    use_file("slash.mol2", "@<TRIPOS>MOLECULE\nw\n 3 2\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n"
                           " 1 O 0 0 0 O.3\n 2 C 1.4 0 0 C.ar\n 3 C2 2.8 0 0 /\n"
                           "@<TRIPOS>BOND\n 1 1 2 ar\n 2 2 3 /\n");
    readmol2();
    // Atom 3's type "/" repeats C.ar of the line before, giving carbon, and bond 2–3's "/" repeats
    // ar, giving −1.
    EXPECT_EQ(st().a[3].index, 6);
    EXPECT_NEAR(st().a[3].x * units::b2a, 2.8, 1e-12);
    EXPECT_EQ(bonded_pairs(), (std::vector<std::array<int, 3>>{{1, 2, -1}, {2, 3, -1}}));
}

TEST_F(Mol2Test, SelfBondIgnoredWithWarning) {
    use_file("self.mol2", mol2({"O 0 0 0 O.3 0", "H 0.96 0 0 H 0"}, {"1 1 1", "1 2 1", "2 2 2"}));
    readmol2();
    // Both self bonds, 1–1 and 2–2, are dropped and only 1–2 is kept.
    EXPECT_EQ(bonded_pairs(), (std::vector<std::array<int, 3>>{{1, 2, 1}}));
    EXPECT_EQ(st().connmat(1, 1), 0);
    EXPECT_EQ(output(), " Warning: 2 bond(s) of an atom to itself ignored, the first at file self.mol2, line 11\n");
}

TEST_F(Mol2Test, ZeroBondsNeedNoBondSection) {
    use_file("nobond.mol2", mol2({"Na 0 0 0 Na 1", "Cl 3 0 0 Cl -1"}, {}));
    readmol2();
    EXPECT_EQ(st().ncenter(), 2);
    EXPECT_TRUE(bonded_pairs().empty());
}

TEST_F(Mol2Test, InputErrorsNameFileAndLine) {
    const std::vector<std::string> atoms = {"O 0 0 0 O.3 0", "H 0.96 0 0 H 0"};
    struct Case {
        std::string text, expect;   // expect: a piece of the message
    };
    std::string nobond = mol2(atoms, {"1 2 1"});
    nobond = nobond.substr(0, nobond.find("@<TRIPOS>BOND"));
    // The last word of each case is a piece of the expected message: a file line, the allowed
    // index range, a range note for codes beyond 16 bits, the missing section header, or CRYSIN
    // for a bad cell field.
    const Case cases[] = {
        {mol2(atoms, {"1 2 AR"}), "line 11"},                 // upper-case aromatic is no code
        {mol2(atoms, {"1 3 1"}), "line 11"},                  // atom index outside 1..2
        {mol2(atoms, {"0 2 1"}), "outside 1 to 2"},
        {mol2(atoms, {"1 2 40000"}), "range"},                 // beyond 16 bits
        {mol2(atoms, {"1 2 -40000"}), "range"},
        {nobond, "@<TRIPOS>BOND"},                             // bond count 1, no section
        {"@<TRIPOS>MOLECULE\nx\n 1 0\n", "@<TRIPOS>ATOM"},
        {"@<TRIPOS>MOLECULE\nx\n 0 0\n@<TRIPOS>ATOM\n", "line 3"},    // no atoms
        {"@<TRIPOS>MOLECULE\nx\n 1 -1\n@<TRIPOS>ATOM\n", "line 3"},
        {"@<TRIPOS>ATOM\n 1 O 0 0 0 O.3 1 W 0\n", "@<TRIPOS>MOLECULE"},
        {mol2({"O 0 x 0 O.3 0"}, {}), "line 8"},               // coordinate not a number
        {mol2(atoms, {"1 2 1"}, true, "@<TRIPOS>CRYSIN\n 10 10 10 90 90 q\n"), "CRYSIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fresh();
        use_file("e.mol2", c.text);
        try {
            readmol2();
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            std::string m = e.what();
            EXPECT_NE(m.find(c.expect), std::string::npos) << m;
            // Every message also names the file.
            EXPECT_NE(m.find("e.mol2"), std::string::npos) << m;
        }
    }
}

TEST_F(Mol2Test, CrysinCell) {
    use_file("cell.mol2", mol2({"O 0 0 0 O.3 0", "H 0.96 0 0 H 0"}, {"1 2 1"}, true,
                               "@<TRIPOS>CRYSIN\n   10.0000   12.0000   14.0000   90.0000   90.0000  120.0000  1  1\n"));
    readmol2();
    const State& s = st();
    // Any CRYSIN section makes the system periodic in three dimensions.
    EXPECT_EQ(s.ifpbc, 3);
    EXPECT_NEAR(s.asize * units::b2a, 10.0, 1e-12);
    EXPECT_NEAR(s.cellv1[0] * units::b2a, 10.0, 1e-12);
    // With gamma 120°, the second vector is (12·cos120°, 12·sin120°) = (−6, 10.392…), in Angstrom
    // once converted.
    EXPECT_NEAR(s.cellv2[0] * units::b2a, -6.0, 1e-9);
    EXPECT_NEAR(s.cellv2[1] * units::b2a, 12.0 * std::sqrt(3.0) / 2.0, 1e-9);
    // With alpha and beta at 90°, the third vector lies along z with length c = 14.
    EXPECT_NEAR(s.cellv3[2] * units::b2a, 14.0, 1e-9);
}

TEST_F(Mol2Test, CrysinCubeOfOneAngstromIsACell) {
    // unlike a CRYST1 placeholder, a CRYSIN section always gives a cell
    use_file("one.mol2", mol2({"O 0 0 0 O.3 0", "H 0.96 0 0 H 0"}, {"1 2 1"}, true,
                              "@<TRIPOS>CRYSIN\n    1.0000    1.0000    1.0000   90.0000   90.0000   90.0000  1  1\n"));
    readmol2();
    EXPECT_EQ(st().ifpbc, 3);
    EXPECT_NEAR(st().cellv3[2] * units::b2a, 1.0, 1e-12);
    // A one-Angstrom CRYSIN cube prints no placeholder note.
    EXPECT_EQ(output(), "");
}

}  // namespace
}  // namespace varnok::test
