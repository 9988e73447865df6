// Coordinates and charges of .mol2, .pdb and .pqr files that are not finite,
// as read or in Bohr.
#include <string>

#include "core/errors.hpp"
#include "tests/structure/structure_fixture.hpp"

namespace varnok::test {
namespace {

// Two-atom files whose second atom (line 9 of the .mol2, line 3 of the
// others) has the given x, y, z and charge texts.
std::string mol2_of(const std::string& x, const std::string& y, const std::string& z, const std::string& q) {
    return "@<TRIPOS>MOLECULE\nw\n 2 1\nSMALL\nGASTEIGER\n\n@<TRIPOS>ATOM\n"
           " 1 O 0 0 0 O.3 1 W -0.8\n"
           " 2 H " + x + " " + y + " " + z + " H 1 W " + q + "\n"
           "@<TRIPOS>BOND\n 1 1 2 1\n";
}
std::string pdb_of(const std::string& x, const std::string& y, const std::string& z) {
    // Each text is right-aligned in an 8-column PDB field; every text given here is at most 8
    // characters.
    auto f8 = [](const std::string& t) { return std::string(8 - t.size(), ' ') + t; };
    return "REMARK\n"
           "ATOM      1  O   HOH     1       0.000   0.000   0.000  1.00  0.00           O\n"
           "ATOM      2  H   HOH     1    " + f8(x) + f8(y) + f8(z) + "  1.00  0.00           H\n";
}
std::string pqr_of(const std::string& x, const std::string& y, const std::string& z, const std::string& q) {
    // .pqr fields are separated by blanks, so any text can be placed in them.
    return "REMARK\n"
           "ATOM      1  O   HOH     1       0.000   0.000   0.000 -0.8000 1.5200\n"
           "ATOM      2  H   HOH     1    " + x + " " + y + " " + z + " " + q + " 1.2000\n";
}

TEST_F(StructureTest, NumbersThatAreNotFiniteAreInputErrorsNamingFileAndLine) {
    struct Case {
        std::string file, text;
        std::string piece;   // of the message, besides the file and line
    };
    const Case cases[] = {
        {"w.mol2", mol2_of("nan", "0", "0", "0.4"), "not finite (NaN) in the x coordinate of atom 2"},
        {"w.mol2", mol2_of("0.96", "inf", "0", "0.4"), "not finite (Infinity) in the y coordinate of atom 2"},
        {"w.mol2", mol2_of("0.96", "0", "-Infinity", "0.4"), "not finite (-Infinity) in the z coordinate of atom 2"},
        {"w.mol2", mol2_of("0.96", "0", "0", "NaN"), "not finite (NaN) in the charge of atom 2"},
        {"w.mol2", mol2_of("0.96", "0", "0", "-inf"), "not finite (-Infinity) in the charge of atom 2"},
        {"w.pqr", pqr_of("nan", "0", "0", "0.4"), "not finite (NaN) in the x coordinate"},
        {"w.pqr", pqr_of("0.96", "Inf", "0", "0.4"), "not finite (Infinity) in the y coordinate"},
        {"w.pqr", pqr_of("0.96", "0", "-inf", "0.4"), "not finite (-Infinity) in the z coordinate"},
        {"w.pqr", pqr_of("0.96", "0", "0", "nan"), "not finite (NaN) in the charge"},
        {"w.pqr", pqr_of("0.96", "0", "0", "inf"), "not finite (Infinity) in the charge"},
        // fixed columns take no such numbers at all
        {"w.pdb", pdb_of("nan", "0.000", "0.000"), "the x coordinate"},
        {"w.pdb", pdb_of("0.960", "inf", "0.000"), "the y coordinate"},
        {"w.pdb", pdb_of("0.960", "0.000", "1e999"), "the z coordinate"},
        {"w.pdb", pdb_of("0.960", "0.000", "-1d400"),
         "the z coordinate at file w.pdb, line 3: a number too large for a double (-1d400)"},
        // finite as read, infinite in Bohr
        {"w.mol2", mol2_of("1e308", "0", "0", "0.4"),
         "not finite after its unit conversion (1e+308) in the x coordinate of atom 2"},
        {"w.mol2", mol2_of("0.96", "0", "-1.5e308", "0.4"),
         "not finite after its unit conversion (-1.5e+308) in the z coordinate of atom 2"},
        {"w.pqr", pqr_of("0.96", "1e308", "0", "0.4"), "not finite after its unit conversion (1e+308) in the y coordinate"},
        {"w.pdb", pdb_of("1.0E+308", "0.000", "0.000"),
         "not finite after its unit conversion (1e+308) in the x coordinate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fresh();
        use_file(c.file, c.text);
        const std::string line = c.file == "w.mol2" ? "line 9" : "line 3";
        try {
            load();
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.piece), std::string::npos) << m;
            EXPECT_NE(m.find("file " + c.file + ", " + line), std::string::npos) << m;
        }
    }
}

TEST_F(StructureTest, CellNumbersThatAreNotFiniteAreInputErrorsNamingFileAndLine) {
    const std::string crysin = "@<TRIPOS>CRYSIN\n";
    // The c field 1.0E+308 fits its 9 columns and is finite until it is converted to Bohr.
    const std::string cryst1 = "CRYST1   10.000   10.000 1.0E+308  90.00  90.00  90.00 P 1           1\n";
    struct Case {
        std::string file, text, piece, where;
    };
    const Case cases[] = {
        {"w.mol2", mol2_of("0.96", "0", "0", "0.4") + crysin + " inf 5 5 90 90 90 1 1\n", "(Infinity) in the cell a",
         "file w.mol2, line 13"},
        {"w.mol2", mol2_of("0.96", "0", "0", "0.4") + crysin + " 5 5 5 90 nan 90 1 1\n", "(NaN) in the cell beta",
         "file w.mol2, line 13"},
        {"w.mol2", mol2_of("0.96", "0", "0", "0.4") + crysin + " 5 1e308 5 90 90 90 1 1\n",
         "not finite after its unit conversion (1e+308) in the cell b of the CRYSIN section", "file w.mol2, line 13"},
        {"w.pdb", cryst1 + pdb_of("0.960", "0.000", "0.000"),
         "not finite after its unit conversion (1e+308) in the cell c of the CRYST1 record", "file w.pdb, line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fresh();
        use_file(c.file, c.text);
        try {
            load();
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.piece), std::string::npos) << m;
            EXPECT_NE(m.find(c.where), std::string::npos) << m;
        }
    }
}

// Large finite numbers are read; whether a written field holds them is the writer's question.
TEST_F(StructureTest, LargeFiniteNumbersAreRead) {
    for (const auto& [file, text] : {std::pair<std::string, std::string>{"w.mol2", mol2_of("1e30", "0", "0", "-1e30")},
                                     {"w.pqr", pqr_of("1e30", "0", "0", "-1e30")}}) {
        SCOPED_TRACE(file);
        fresh();
        use_file(file, text);
        // readpdb_pqr(1) reads the .pqr form with its charge field.
        if (file == "w.mol2") readmol2();
        else readpdb_pqr(1);
        // 1e30 stays finite in Bohr, unlike 1e308 above, so it is read and converted back exactly.
        EXPECT_DOUBLE_EQ(st().a[2].x * units::b2a, 1e30);
        EXPECT_DOUBLE_EQ(st().a[2].charge, -1e30);
    }
}

}  // namespace
}  // namespace varnok::test
