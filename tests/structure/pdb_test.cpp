// .pdb and .pqr reader: records, columns, elements, models, alternate locations, cells, errors.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/format.hpp"
#include "tests/structure/structure_fixture.hpp"

namespace varnok::test {
namespace {

// One atom record laid out by the PDB columns; name is columns 13-16 as given.
std::string rec(const std::string& kind, const std::string& name4, double x, double y, double z,
                const std::string& elem = "", char alt = ' ', const std::string& tail = "  1.00  0.00",
                const std::string& serial = "    1", const std::string& resseq = "   1") {
    std::string l = kind + serial + " " + name4 + std::string(1, alt) + "MOL" + " A" + resseq + "    " +
                    fmt("(3f8.3)", x, y, z) + tail;
    if (!elem.empty()) {
        l.resize(76, ' ');
        l += elem;
    }
    return l + "\n";
}

std::vector<int> elements() {
    std::vector<int> r;
    for (const AtomRec& a : st().a) r.push_back(a.index);
    return r;
}

using PdbTest = StructureTest;

TEST_F(PdbTest, EthanolGivesTheBondsOfItsMol2) {
    use_test_file("structure/ethanol.pdb");
    load();
    const State& s = st();
    ASSERT_EQ(s.ncenter(), 9);
    EXPECT_EQ(s.a[1].name, " C");
    EXPECT_EQ(s.a[3].index, 8);
    EXPECT_NEAR(s.a[3].y * units::b2a, 0.399, 1e-12);
    EXPECT_EQ(s.iatmchg, 0);
    EXPECT_EQ(s.a[2].charge, 0.0);
    std::vector<std::array<int, 3>> want = {{1, 2, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1},
                                            {2, 3, 1}, {2, 7, 1}, {2, 8, 1}, {3, 9, 1}};
    EXPECT_EQ(bonded_pairs(), want);
    EXPECT_TRUE(has_line(output(), " Generating connectivity matrix..."));
    EXPECT_TRUE(has_line(output(),
                         " Note: If distance between two atoms is smaller than sum of their covalent radii multiplied "
                         "by 1.150, then they are regarded as bonded; but the criterion for specific element pairs "
                         "can be defined via bondcrit.dat"));
}

TEST_F(PdbTest, PqrChargesAndRadiusIgnored) {
    use_test_file("structure/ethanol.pqr");
    setbondcrit();
    readpdb_pqr(1);
    EXPECT_EQ(st().iatmchg, 1);
    EXPECT_DOUBLE_EQ(st().a[1].charge, -0.04182526);
    EXPECT_DOUBLE_EQ(st().a[9].charge, 0.20938346);
    EXPECT_EQ(elements(), (std::vector<int>{6, 6, 8, 1, 1, 1, 1, 1, 1}));
}

TEST_F(PdbTest, AtomRecordsAndFieldsThatOnceWereDropped) {
    use_file("r.pdb", "REMARK   1 ATOM   in a remark\n" + rec("ATOM  ", " N  ", 0, 0, 0, " N") +
                          rec("ATOM  ", " C  ", 1, 0, 0, " C", ' ', "  1.00  0.00", "99999") +
                          rec("ATOM", " O  ", 2, 0, 0, " O", ' ', "  1.00  0.00", " 123456") +      // six-digit serial
                          rec("HETATM", " S  ", 3, 0, 0, " S", ' ', "  1.00  0.00", "    4", "A001") +   // hybrid resseq
                          rec("atom  ", " P  ", 4, 0, 0, " P") +                                  // lower case: not a record
                          "TER\n" + rec("HETATM", " H  ", 5, 0, 0, " H", ' ', "  1.00  0.00", "    6", "ZZZZ") +
                          "ANISOU    1  N   MOL A   1      100    100    100      0      0      0       N\nEND\n");
    setbondcrit();
    readpdb_pqr(0);
    EXPECT_EQ(elements(), (std::vector<int>{7, 6, 8, 16, 1}));
    EXPECT_NEAR(st().a[5].x * units::b2a, 5.0, 1e-12);
    EXPECT_EQ(output(), "");
}

TEST_F(PdbTest, ElementColumnsThenAtomName) {
    use_file("e.pdb", rec("ATOM  ", " C  ", 0, 0, 0, " C") + rec("ATOM  ", " X  ", 0, 0, 1, "C ") +
                          rec("ATOM  ", "FE  ", 0, 0, 2, "FE") + rec("ATOM  ", " X  ", 0, 0, 3, "Fe") +
                          rec("ATOM  ", " CA ", 0, 0, 4, "  ") + rec("ATOM  ", "CA  ", 0, 0, 5) +
                          rec("ATOM  ", " N  ", 0, 0, 6, "  ") + rec("ATOM  ", "HG1 ", 0, 0, 7) +
                          rec("ATOM  ", "1HG1", 0, 0, 8) + rec("ATOM  ", " CA ", 0, 0, 9, "Xx"));
    setbondcrit();
    readpdb_pqr(0);
    EXPECT_EQ(elements(), (std::vector<int>{6, 6, 26, 26, 6, 20, 7, 80, 1, 6}));
    EXPECT_EQ(st().a[5].name, " CA");   // leading blank kept
}

TEST_F(PdbTest, ElementFromAtomNameByAlignment) {
    const std::pair<const char*, int> cases[] = {
        {" CA ", 6}, {"CA  ", 20}, {" N  ", 7}, {"HG1 ", 80}, {"1HG1", 1}, {"2H  ", 1}, {"C10 ", 6},
        {"CL1 ", 17}, {"Cl  ", 17}, {" O", 8}, {"    ", 0}, {" 1  ", 0}, {"XX  ", 0}, {" Q  ", 0},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(pdb_name_element(name), want) << "\"" << name << "\"";
}

TEST_F(PdbTest, OnlyFirstModelAndAlternateLocationsBlankOrA) {
    // model lines with serial numbers and ENDMDL, or bare MODEL lines without ENDMDL
    const std::array<std::array<std::string, 3>, 2> layouts = {
        {{"MODEL        1\n", "ENDMDL\nMODEL        2\n", "ENDMDL\nEND\n"}, {"MODEL\n", "MODEL\n", "END\n"}}};
    for (const auto& m : layouts) {
        SCOPED_TRACE(m[0]);
        fresh();
        use_file("m.pdb", m[0] + rec("ATOM  ", " O  ", 0, 0, 0, " O") + rec("ATOM  ", " H1 ", 0.96, 0, 0, " H", 'A') +
                              rec("ATOM  ", " H1 ", 0.95, 0.1, 0, " H", 'B') +
                              rec("ATOM  ", " H2 ", -0.24, 0.93, 0, " H", 'C') + m[1] +
                              rec("ATOM  ", " O  ", 0, 0, 0, " O") + rec("ATOM  ", " H1 ", 0.96, 0, 0, " H") + m[2]);
        setbondcrit();
        readpdb_pqr(0);
        EXPECT_EQ(st().ncenter(), 2);
        EXPECT_NEAR(st().a[2].x * units::b2a, 0.96, 1e-12);
        EXPECT_EQ(output(),
                  " Warning: 2 atom records after the first MODEL are skipped, only the first model is read\n"
                  " Warning: 2 atom records with an alternate location other than blank or A are skipped\n");
    }
}

TEST_F(PdbTest, Cryst1Cells) {
    struct Case {
        std::string line;
        int ifpbc;
        double a, gamma;
        std::string note;
    };
    const Case cases[] = {
        {"CRYST1   10.000   12.000   14.000  90.00  90.00 120.00 P 1           1", 3, 10.0, 120.0, ""},
        {"CRYST1 1000.000 1200.000 1400.000  90.00  90.00  90.00 P 1           1", 3, 1000.0, 90.0, ""},
        {"CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1           1", 0, 0, 0, "placeholder"},
        {"CRYST1    0.000    0.000    0.000  90.00  90.00  90.00 P 1           1", 0, 0, 0, "not positive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fresh();
        use_file("c.pdb", "REMARK\n" + c.line + "\nCRYST1    5.000    5.000    5.000  90.00  90.00  90.00\n" +
                              rec("ATOM  ", " O  ", 0, 0, 0, " O"));
        readpdb_pqr(0);
        EXPECT_EQ(st().ifpbc, c.ifpbc);
        if (c.ifpbc == 3) {
            EXPECT_NEAR(st().cellv1[0] * units::b2a, c.a, 1e-9);
            EXPECT_NEAR(std::atan2(st().cellv2[1], st().cellv2[0]) * 180.0 / units::pi, c.gamma, 1e-9);
            EXPECT_EQ(output(), "");
        } else {
            EXPECT_EQ(st().cellv1[0], 0.0);
            EXPECT_NE(output().find(" Note: The cell of the CRYST1 record (file c.pdb, line 2)"), std::string::npos)
                << output();
            EXPECT_NE(output().find(c.note), std::string::npos) << output();
        }
    }
}

TEST_F(PdbTest, UndeterminedElementIsFatal) {
    use_file("x.pdb", rec("ATOM  ", " O  ", 0, 0, 0, " O") + rec("ATOM  ", "XX  ", 1, 0, 0) +
                          rec("ATOM  ", " O  ", 2, 0, 0, " O"));
    EXPECT_THROW(readpdb_pqr(0), FatalStop);
    EXPECT_EQ(output(),
              " Error: Unable to determine element for atom     2! Please guarantee that this file records element "
              "information!\n Press ENTER button to exit\n");
}

TEST_F(PdbTest, MalformedNumbersAreInputErrors) {
    struct Case {
        std::string line;
        int ipqr;
    };
    std::string good = rec("ATOM  ", " O  ", 1, 2, 3, " O");
    const Case cases[] = {
        {good.substr(0, 30) + " 1.2.3  " + good.substr(38), 0},              // x
        {good.substr(0, 46) + "   abc  " + good.substr(54), 0},              // z
        {rec("ATOM  ", " O  ", 1, 2, 3, " O", ' ', ""), 1},                  // .pqr without charge
        {rec("ATOM  ", " O  ", 1, 2, 3, " O", ' ', "  q 1.52"), 1},          // .pqr, a word first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fresh();
        use_file("bad.pdb", "REMARK\n" + c.line);
        try {
            readpdb_pqr(c.ipqr);
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find("bad.pdb, line 2"), std::string::npos) << e.what();
        }
    }
}

TEST_F(PdbTest, FileWithoutAtomsIsAnInputError) {
    use_file("empty.pdb", "REMARK no atoms\nCRYST1   10.000   10.000   10.000  90.00  90.00  90.00\nEND\n");
    try {
        readpdb_pqr(0);
        ADD_FAILURE() << "no input error";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("empty.pdb"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace varnok::test
