// The per-term report: typed-line rules, printed blocks and the all-term table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/errors.hpp"
#include "core/state.hpp"
#include "core/units.hpp"
#include "hessian/hessric.hpp"
#include "hessian/reports.hpp"
#include "tests/hessian/methods_support.hpp"
#include "tests/support/run_program.hpp"

using namespace varnok;
using namespace varnok::mtest;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Collects everything genparm_inter writes for the given input. Inputs end in "q\n" so that the
// loop returns; without it, running out of input throws InputError.
std::string run_inter(const std::string& input) {
    ConsoleIo io(input);
    genparm_inter();
    return io.text();
}

// Two atoms 1.0 Angstrom apart with a pure bond Hessian of 0.3 a.u.; m2Seminario
// gives exactly that constant.
void bond_of_03() {
    // 1.0 / b2a Bohr along x puts the atoms exactly 1 Angstrom apart, and the off-origin start
    // only shifts both atoms.
    set_atoms({{6, {0.2, 0.1, -0.3}}, {1, {0.2 + 1.0 / units::b2a, 0.1, -0.3}}});
    set_bonds({{1, 2}});
    set_model_hessian({{0.3, bond_row(1, 2)}});
    st().k_method = 3;
}

TEST(ReportsInter, BondBlockLayout) {
    bond_of_03();
    const std::string out = run_inter("1,2\nq\n");
    // 0.3 a.u. prints as 2812.749 kJ/mol/A^2 and 672.263 kcal/mol/A^2. The GROMACS k is 100 times
    // the per-A^2 value (2.812749E+05 per nm^2) with r0 = 0.1 nm, and the bonded_param.dat value
    // 336.13 is half of 672.263.
    EXPECT_TRUE(has(out,
                    " Input \"q\" can return\n"
                    " Equilibrium distance:    1.000000 Angstrom\n"
                    " Force constant:  0.300000 a.u.    2812.749 kJ/mol/A^2     672.263 kcal/mol/A^2\n"
                    "\n"
                    " Information inserted into [ bonds ] of GROMACS topology file:\n"
                    "; atom_i  atom_j  functype      r0 (nm)    k (kJ/mol/nm^2)\n"
                    "     1        2         1        0.100000     2.812749E+05\n"
                    "\n"
                    " Information inserted into $BOND of bonded_param.dat:\n"
                    " [Bond type name]   336.13   1.0000\n"
                    "\n"
                    " Input the term for which you want to obtain force field parameter\n"))
        << out;
    // The typed order is kept.
    EXPECT_TRUE(has(run_inter("2,1\nq\n"), "\n     2        1         1        0.100000     2.812749E+05\n"));
}

TEST(ReportsInter, PromptLines) {
    bond_of_03();
    // Answering q at once prints only the prompt block and nothing else.
    EXPECT_EQ(run_inter("q\n"),
              "\n"
              " Input the term for which you want to obtain force field parameter\n"
              " For example:\n"
              " 2,9 means calculating bond parameter for 2,9\n"
              " 2,9,5 means calculating angle parameter for 2,9,5\n"
              " 4,2,3,5 means calculating dihedral parameter for 4,2,3,5\n"
              " 3,1,6,4 i means calculating improper parameter for 3,1,6,4 (movement of 3 with respect to the plane "
              "of 1-6-4)\n"
              " Input \"q\" can return\n");
}

TEST(ReportsInter, RefusedLines) {
    load_molecule("ethanol");   // 9 atoms
    st().k_method = 2;
    const std::string unrec = " Error: Unable to recognize your input";
    const std::string upper = " Error: The index you inputted exceeded upper limit!";
    // Refused forms are: empty, five atoms, spaces instead of commas, zero or negative indices, a
    // repeated atom, empty fields, a non-digit field and an improper with a repeated atom. Indices
    // above the 9 atoms get the separate upper-limit message.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", unrec},          {"1,2,3,4,5", unrec}, {"2 9", unrec},      {"0,2", unrec},     {"-1,2", unrec},
        {"2,2", unrec},       {"1,2,1", unrec},     {"2,,3", unrec},     {"2,", unrec},      {",2", unrec},
        {"2,/", unrec},       {"1,2,3,3 i", unrec}, {"1,10", upper},     {"10,2,3", upper},
    };
    for (const auto& [line, msg] : cases) {
        const std::string out = run_inter(line + "\nq\n");
        // Each refusal has to print its message and then the prompt again, without computing any
        // term.
        EXPECT_TRUE(has(out, "\n" + msg + "\n\n Input the term")) << "line '" << line << "':\n" << out;
        EXPECT_FALSE(has(out, "Force constant")) << "line '" << line << "'";
    }
    // The atom count itself is accepted.
    EXPECT_TRUE(has(run_inter("3,9\nq\n"), " Equilibrium distance:"));
}

TEST(ReportsInter, QAnywhereReturnsAndEndOfInputIsAnInputError) {
    load_molecule("ethanol");
    st().k_method = 2;
    // A q anywhere in the line returns before the term is computed.
    EXPECT_FALSE(has(run_inter("2,9q\n"), "Equilibrium"));
    // After reporting 1,2 the next read finds no input left, and that must raise InputError rather
    // than end quietly.
    ConsoleIo io("1,2\n");
    EXPECT_THROW(genparm_inter(), InputError);
}

TEST(ReportsInter, ImproperAndDihedralBlocks) {
    load_molecule("ethanol");
    st().k_method = 2;
    // The trailing " i" makes an improper, which prints a projection distance and a constant but
    // no GROMACS or bonded_param.dat block.
    const std::string imp = run_inter("1,4,5,6 i\nq\n");
    EXPECT_TRUE(has(imp, "Input \"q\" can return\n Projection distance:     0.")) << imp;
    EXPECT_TRUE(has(imp, " Angstrom\n Force constant:"));
    EXPECT_FALSE(has(imp, "Information inserted"));
    const std::string dih = run_inter("4,1,2,3\nq\n");
    // Dihedrals are written with GROMACS functype 2, and angles below with functype 1, each in the
    // order the atoms were typed.
    EXPECT_TRUE(has(dih, " Information inserted into [ dihedrals ] of GROMACS topology file:\n"
                         ";  atom_i   atom_j   atom_k   atom_l  functype   d0 (Deg.)   k (kJ/mol/rad^2)\n"
                         "     4        1        2        3         2  "))
        << dih;
    EXPECT_TRUE(has(dih, " Information inserted into $HARM_DIH of bonded_param.dat:\n [Dihedral type name]"));
    const std::string ang = run_inter("4,1,2\nq\n");
    EXPECT_TRUE(has(ang, "; atom_i  atom_j  atom_k  functype   a0 (Deg.)   k (kJ/mol/rad^2)\n"
                         "     4        1        2         1  "))
        << ang;
    EXPECT_TRUE(has(ang, " Information inserted into $ANGLE of bonded_param.dat:\n [Angle type name]"));
}

TEST(ReportsInter, DrihTermNotInListPrintsMessageThenZero) {
    load_molecule("ethanol");
    st().k_method = 4;
    {
        ConsoleIo io("");
        formhessric();
    }
    // In ethanol atoms 1 and 3 are not bonded, so 1-3 is not an internal coordinate under method
    // 4. The report prints the error and then goes on with k = 0.
    const std::string out = run_inter("1,3\nq\n");
    EXPECT_TRUE(has(out, "\n\n ERROR: Unable to obtain k for bond     1     3 since it is not one of current "
                         "redundant internal coordinates!\n Equilibrium distance:"))
        << out;
    EXPECT_TRUE(has(out, " Force constant:  0.000000 a.u."));
}

TEST(ReportsAll, WaterTableLayout) {
    // O-H bonds of exactly 1 Angstrom with 0.3 a.u. each under m2Seminario.
    const double r = 1.0 / units::b2a, t = 104.5 * units::deg2rad;
    // The three atoms are O at the origin and two hydrogens 1 Angstrom away, 104.5 degrees apart
    // in the xy-plane.
    set_atoms({{8, {0, 0, 0}}, {1, {r, 0, 0}}, {1, {r * std::cos(t), r * std::sin(t), 0}}});
    set_bonds({{1, 2}, {1, 3}});
    set_model_hessian({{0.3, bond_row(1, 2)}, {0.3, bond_row(1, 3)}, {0.15, angle_row(2, 1, 3)}});
    st().k_method = 3;
    OutText o("param.txt");
    genparm_all(o);
    const std::string text = o.str();
    const auto lines = test::lines_of(text);
    // The table has 10 lines: two bond rows, one angle row, three headers with their column lines
    // and two blank separators. The dihedral count is 0 because two bonds sharing O admit no
    // dihedral.
    ASSERT_EQ(lines.size(), 10u) << text;
    EXPECT_EQ(lines[0], " Number of bonds:       2");
    EXPECT_EQ(lines[1], "    #           Atoms          Length (A)      k (kJ/mol/A^2     kcal/mol/A^2)");
    EXPECT_EQ(lines[2], "     1        1O      2H         1.000000          2812.749          672.263");
    EXPECT_EQ(lines[3], "     2        1O      3H         1.000000          2812.749          672.263");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], " Number of angles:       1");
    EXPECT_EQ(lines[6], "    #           Atoms            Angle (Deg.)   k (kJ/mol/rad^2  kcal/mol/rad^2)");
    // Only the first 44 characters, up to the angle value, are compared.
    EXPECT_EQ(lines[7].substr(0, 44), "     1     2H      1O      3H       104.5000");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], " Number of dihedrals:       0");
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
