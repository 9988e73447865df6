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
    // The columns: kind and serial fill 1–11, blank at 12, name 13–16, alternate location 17,
    // residue 18–20, chain 22, residue number 23–26, then x, y and z as 8.3 fields in 31–54 and
    // the tail. A 4-character kind with a 7-character serial still ends at column 11.
    std::string l = kind + serial + " " + name4 + std::string(1, alt) + "MOL" + " A" + resseq + "    " +
                    fmt("(3f8.3)", x, y, z) + tail;
    if (!elem.empty()) {
        // Blanks pad the line to 76 characters so the element lands in columns 77–78.
        l.resize(76, ' ');
        l += elem;
    }
    return l + "\n";
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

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
    // The name keeps its leading blank from column 13.
    EXPECT_EQ(s.a[1].name, " C");
    EXPECT_EQ(s.a[3].index, 8);
    EXPECT_NEAR(s.a[3].y * units::b2a, 0.399, 1e-12);
    EXPECT_EQ(s.iatmchg, 0);
    EXPECT_EQ(s.a[2].charge, 0.0);
    std::vector<std::array<int, 3>> want = {{1, 2, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1},
                                            {2, 3, 1}, {2, 7, 1}, {2, 8, 1}, {3, 9, 1}};
    EXPECT_EQ(bonded_pairs(), want);
    EXPECT_TRUE(has_line(output(), " Generating connectivity matrix..."));
    // The default factor in the note is 1.150, and bondcrit.dat can override it per element pair.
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
    // The radius column is read past and plays no part in the elements.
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
    // Five atoms: ATOM inside a REMARK is not a record, lower-case "atom" is skipped, and TER,
    // ANISOU and END add nothing, while serials 99999 and 123456 and residue numbers A001 and ZZZZ
    // are all accepted.
    EXPECT_EQ(elements(), (std::vector<int>{7, 6, 8, 16, 1}));
    // Atom 5 is the HETATM hydrogen at x=5; the skipped lower-case P at x=4 takes no slot.
    EXPECT_NEAR(st().a[5].x * units::b2a, 5.0, 1e-12);
    EXPECT_EQ(output(), "");
}

TEST_F(PdbTest, ElementColumnsThenAtomName) {
    use_file("e.pdb", rec("ATOM  ", " C  ", 0, 0, 0, " C") + rec("ATOM  ", " X  ", 0, 0, 1, "C ") +
                          rec("ATOM  ", "FE  ", 0, 0, 2, "FE") + rec("ATOM  ", " X  ", 0, 0, 3, "Fe") +
                          rec("ATOM  ", " CA ", 0, 0, 4, "  ") + rec("ATOM  ", "CA  ", 0, 0, 5) +
                          rec("ATOM  ", " N  ", 0, 0, 6, "  ") + rec("ATOM  ", "HG1 ", 0, 0, 7) +
                          rec("ATOM  ", "1HG1", 0, 0, 8) + rec("ATOM  ", " CA ", 0, 0, 9, "Xx") +
                          rec("ATOM  ", "HG1 ", 0, 0, 10, "HG"));
    setbondcrit();
    readpdb_pqr(0);
    // The element columns decide when they name an element, in either case or alignment: C, FE and
    // Fe. Blank columns fall back to the name, where " CA " is carbon and "CA  " calcium. Xx names
    // nothing, so " CA " gives carbon, and HG in the columns makes "HG1 " mercury.
    EXPECT_EQ(elements(), (std::vector<int>{6, 6, 26, 26, 6, 20, 7, 1, 1, 6, 80}));
    EXPECT_EQ(st().a[5].name, " CA");   // leading blank kept
}

TEST_F(PdbTest, ElementFromAtomNameByAlignmentAndResidue) {
    struct Case {
        const char* name;
        const char* res;
        int want;
    };
    // A name starting in column 14 reads as one letter, as in " CA ", carbon; a name starting in
    // column 13 reads as two letters, as in "CA  ", calcium; a residue named as the ion also gives
    // the ion.
    const Case cases[] = {
        {" CA ", "ALA", 6},  {"CA  ", "MOL", 20}, {"CA  ", " CA", 20}, {" CA ", "CA ", 20},  // ion as its residue
        {" N  ", "ALA", 7},  {"C10 ", "LIG", 6},  {"CL1 ", "LIG", 17}, {"Cl  ", "LIG", 17}, {" O", "HOH", 8},
        // hydrogens of MD tools, from column 13
        {"HG1 ", "MOL", 1},  {"HG12", "ILE", 1},  {"HG13", "ILE", 1},  {"HD13", "LEU", 1},  {"HT1 ", "ALA", 1},
        {"HH11", "ARG", 1},  {"HE1 ", "HIS", 1},  {"HO  ", "SER", 1},  {"hg12", "ILE", 1},  {"1HG1", "ILE", 1},
        {"2H  ", "GLY", 1},
        // ions whose symbol begins with H
        {"HG  ", " HG", 80}, {"Hg  ", "HG", 80},  {"HO  ", "HO", 67},
        {"NA+ ", "NA+", 11}, {"ZN  ", "ZN", 30},
        // two letters that name no element: the first letter
        {"CX1 ", "LIG", 6},  {"OT1 ", "ALA", 8},  {"NZ  ", "LYS", 7},
        {"    ", "MOL", 0},  {" 1  ", "MOL", 0},  {"XX  ", "MOL", 0},  {" Q  ", "MOL", 0},  {"QX  ", "QX", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdb_name_element(c.name, c.res), c.want) << "\"" << c.name << "\" in \"" << c.res << "\"";
}

TEST_F(PdbTest, HydrogenNamesOfMdToolsWithoutElementColumns) {
    use_test_file("structure/mdnames.pdb");
    load();
    std::vector<int> want(14, 1);
    for (int k = 0; k < 4; ++k) want[static_cast<std::size_t>(k)] = 6;
    // Four carbons, ten hydrogens, then two calciums and one mercury: 17 atoms.
    want.insert(want.end(), {20, 20, 80});
    EXPECT_EQ(elements(), want);
    // every hydrogen on one carbon, the ions on none: no mercury bonded to everything
    const ConnMat& c = st().connmat;
    for (int i = 5; i <= 14; ++i) EXPECT_EQ(c.row(i).size(), 1u) << "atom " << i;
    for (int i = 15; i <= 17; ++i) EXPECT_TRUE(c.row(i).empty()) << "atom " << i;
    // 13 bonds are the ten C–H bonds and 3 among the four carbons.
    EXPECT_EQ(bonded_pairs().size(), 13u);
}

TEST_F(PdbTest, PqrReadByFields) {
    use_test_file("structure/ethanol_fields.pqr");
    load();
    const State& s = st();
    ASSERT_EQ(s.ncenter(), 9);
    EXPECT_EQ(elements(), (std::vector<int>{6, 6, 8, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(s.iatmchg, 1);
    // Values such as −9999.003 take nine characters, more than an 8-column PDB field, so they can
    // only be got by reading blank-separated fields.
    const double want[9][4] = {
        {-9999.003, -1000.067, -0.074, -0.0418}, {-9997.478, -1000.046, -0.062, 0.0414},
        {-9996.949, -999.601, 1.165, -0.3953},   {-9999.362, -1000.472, -1.016, 0.0252},
        {-9999.400, -999.059, 0.045, 0.0252},    {-9999.374, -1000.685, 0.740, 0.0252},
        {-9997.108, -999.419, -0.887, 0.0554},   {-9997.084, -1001.056, -0.195, 0.0554},
        {-9997.316, -998.732, 1.361, 0.2094},
    };
    for (int i = 1; i <= 9; ++i) {
        const double* w = want[i - 1];
        EXPECT_NEAR(s.a[i].x * units::b2a, w[0], 1e-9) << i;
        EXPECT_NEAR(s.a[i].y * units::b2a, w[1], 1e-9) << i;
        EXPECT_NEAR(s.a[i].z * units::b2a, w[2], 1e-9) << i;
        EXPECT_DOUBLE_EQ(s.a[i].charge, w[3]) << i;
    }
    EXPECT_EQ(s.a[1].name, " C1");
    EXPECT_EQ(s.a[2].name, " C2");
    std::vector<std::array<int, 3>> bonds = {{1, 2, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1},
                                             {2, 3, 1}, {2, 7, 1}, {2, 8, 1}, {3, 9, 1}};
    EXPECT_EQ(bonded_pairs(), bonds);
    // Reading by fields gives no warning.
    EXPECT_FALSE(contains(output(), "Warning"));
}

TEST_F(PdbTest, PqrFieldsElementAndAlternateLocationColumn) {
    // a name in column 13 keeps the PDB reading; a trailing symbol is the element;
    // column 17 of a shifted line is no alternate location
    use_file("f.pqr", "ATOM      1 CA   CA     1      0.000   0.000   0.000  2.0000 1.7000\n"
                      "ATOM      2  CA  ALA    2      5.000   0.000   0.000  0.1000 1.7000\n"
                      "ATOM      3 CA   ALA     3     10.000   0.000   0.000  0.1000 1.7000\n"
                      "ATOM 4 CA ALA 4 15.0 0.0 0.0 0.1 1.7\n"
                      "ATOM 5 CA CA 5 20.0 0.0 0.0 2.0 1.7\n"
                      "ATOM 6 X1 LIG 6 25.0 0.0 0.0 -1.0 1.8 Cl\n"
                      "ATOM    7 HG12 ILE A   7    30.000 0.000 0.000 0.0 1.0\n");
    readpdb_pqr(1);
    EXPECT_EQ(elements(), (std::vector<int>{20, 6, 20, 6, 20, 17, 1}));
    EXPECT_NEAR(st().a[6].charge, -1.0, 1e-12);
}

TEST_F(PdbTest, PqrLinesWhoseFieldsCannotBeRead) {
    // Each line is paired with a piece its message must contain; the glued pair "3.0004.0000" is
    // two positive fields written without a blank between them.
    const std::pair<const char*, const char*> cases[] = {
        {"ATOM      1  O   MOL     1       1.000   2.000   3.000 -0.8000", "too few fields"},      // no radius
        {"ATOM      1  O   MOL A   1       1.000   2.000   3.000 -0.8000", "residue number \"A\""},
        {"ATOM  O   MOL A   1       1.000   2.000   3.000 -0.8000 1.5200", "serial number \"O\""},
        {"ATOM      1  O   MOL A   1       1.000   2.000   3.000 -0.8000 1.5200 0.5", "too many fields"},
        {"ATOM      1  O   MOL A   B       1.000   2.000   3.000 -0.8000 1.5200", "residue number \"B\""},
        {"ATOM      1  O   MOL A   1       1.000   2.000   3.0004.0000 1.5200", "fields must be"},  // glued positives
        {"ATOM      1  O   MOL A   1       1.000   x.000   3.000 -0.8000 1.5200", "y coordinate"},
        {"ATOM      1  O   MOL A   1       1.000   2.000   3.000 -0.8000 1,52", "1,52"},
        {"HETATMX     O   MOL A   1       1.000   2.000   3.000 -0.8000 1.5200", "serial number \"X\""},
    };
    for (const auto& [line, piece] : cases) {
        SCOPED_TRACE(line);
        fresh();
        use_file("bad.pqr", "REMARK\n" + std::string(line) + "\n");
        try {
            readpdb_pqr(1);
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            EXPECT_TRUE(contains(e.what(), "file bad.pqr, line 2")) << e.what();
            EXPECT_TRUE(contains(e.what(), piece)) << e.what();
        }
    }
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
        // Each kind of skip is reported once, with its count, and not per record.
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
    // The 1 Å cube is treated as a placeholder and the zero cube as not positive; neither gives a
    // cell.
    const Case cases[] = {
        {"CRYST1   10.000   12.000   14.000  90.00  90.00 120.00 P 1           1", 3, 10.0, 120.0, ""},
        {"CRYST1 1000.000 1200.000 1400.000  90.00  90.00  90.00 P 1           1", 3, 1000.0, 90.0, ""},
        {"CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1           1", 0, 0, 0, "placeholder"},
        {"CRYST1    0.000    0.000    0.000  90.00  90.00  90.00 P 1           1", 0, 0, 0, "not positive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fresh();
        // A second CRYST1 line with 5 Å sides follows, and it never becomes the cell in any case.
        use_file("c.pdb", "REMARK\n" + c.line + "\nCRYST1    5.000    5.000    5.000  90.00  90.00  90.00\n" +
                              rec("ATOM  ", " O  ", 0, 0, 0, " O"));
        readpdb_pqr(0);
        EXPECT_EQ(st().ifpbc, c.ifpbc);
        if (c.ifpbc == 3) {
            EXPECT_NEAR(st().cellv1[0] * units::b2a, c.a, 1e-9);
            // The angle of the second vector from x is gamma: 120° in the first case.
            EXPECT_NEAR(std::atan2(st().cellv2[1], st().cellv2[0]) * 180.0 / units::pi, c.gamma, 1e-9);
            EXPECT_EQ(output(), "");
        } else {
            EXPECT_EQ(st().cellv1[0], 0.0);
            // The note names the file and the line of the CRYST1 record it rejected.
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
    // The position is printed in five columns, and the message ends with the prompt to press
    // ENTER.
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
    // A REMARK, a CRYST1 and an END give no atoms, and the error names the file.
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
