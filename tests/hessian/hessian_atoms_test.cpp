// The atoms that .fch/.fchk, .hess and Gaussian .out files bring with their
// Hessian: the orientation of a Gaussian output, the last of several Gaussian
// Hessians, files of another atom order, bonds the new coordinates stretch,
// and ORCA .hess blocks of five or six columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/errors.hpp"
#include "core/state.hpp"
#include "core/units.hpp"
#include "hessian/loadhess.hpp"
#include "hessian/methods.hpp"
#include "structure/bondcrit.hpp"
#include "tests/hessian/hessin_support.hpp"
#include "tests/hessian/methods_support.hpp"
#include "tests/support/run_program.hpp"

namespace varnok {
namespace {

using test::test_data;

const std::string methanol_out = "hessian/gaussian/methanol/methanol_two_jobs.out";
const std::string methanol_orca3 = "hessian/orca/methanol_orca3.hess";

std::string slurp(const std::string& rel) {
    std::ifstream in(test_data(rel));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Methanol of an xyz file with its bonds (as methanol.mol2 lists them) and the
// default bond windows in Bohr.
void methanol(const std::string& xyz) {
    htest::atoms_from_xyz(xyz);
    State& s = st();
    for (double& r : s.covr) r /= units::b2a;
    setbondcrit();
    mtest::set_bonds({{1, 4}, {2, 6}, {1, 2}, {1, 5}, {1, 3}});
}

// mSeminario constants (Hartree/Bohr^2, Hartree/rad^2) of all bonds and angles.
std::vector<double> constants() {
    st().k_method = 2;
    st().hess_loaded = true;
    std::vector<double> k;
    for (const auto& b : st().bond) k.push_back(calcbondparm(b[0], b[1]));
    for (const auto& g : st().angle) k.push_back(calcangleparm(g[0], g[1], g[2]));
    return k;
}

// The Gaussian output holds the Hessian of the xtb file rotated and shifted,
// in the orientation of its last "Input orientation:" block (a first job holds
// a Hessian 4 % lower in yet another orientation, and each job a "Standard
// orientation:" block of a third one). Loaded on the unrotated structure, it
// gives the constants of the xtb Hessian.
TEST(GaussianOrientation, RotatedOutputGivesConstantsOfUnrotatedHessian) {
    methanol("hessian/xtb/methanol/xtbopt.xyz");
    std::vector<double> want;
    {
        htest::ConsoleCapture quiet;
        ASSERT_TRUE(loadxtbhess(test_data("hessian/xtb/methanol/hessian")));
        want = constants();
    }
    const Vec1<AtomRec> before = st().a;
    const double rco = atomdist(1, 2);

    htest::ConsoleCapture cap;
    loadgauhess_out(test_data(methanol_out));
    EXPECT_EQ(cap.text(),
              " Note: 2 sections of \"Force constants in Cartesian coordinates\" are found in this file, the last one "
              "is used\n Loading Gaussian .out file finished!\n Note: Equilibrium geometry parameters given later will "
              "be calculated based on the coordinates in the .out file\n");
    // The coordinates of the last Input orientation block, in Bohr.
    EXPECT_NEAR(st().a[1].x * units::b2a, 0.037526, 1e-9);
    EXPECT_NEAR(st().a[6].z * units::b2a, -1.998208, 1e-9);
    EXPECT_NEAR(atomdist(1, 2), rco, 1e-5);
    const std::vector<double> got = constants();
    ASSERT_EQ(got.size(), want.size());
    for (double k : want) ASSERT_GT(k, 0.0);
    for (std::size_t n = 0; n < got.size(); ++n) EXPECT_NEAR(got[n], want[n], 1e-3 * want[n]) << "term " << n + 1;

    // With the structure's own coordinates the rotated blocks are projected on
    // the wrong bond vectors: every bond constant comes out too low (C-H 1033
    // instead of 2445 kJ/mol/A^2).
    for (int i = 1; i <= st().ncenter(); ++i) st().a[i] = before[i];
    const std::vector<double> wrong = constants();
    for (std::size_t n = 0; n < 5; ++n) EXPECT_LT(wrong[n], 0.9 * want[n]) << "bond " << n + 1;
}

// Variants of the two-atom output: centre lines without the "Atomic Type"
// column (older versions), a Z-matrix orientation with a dummy atom.
TEST(GaussianOrientation, LayoutsOfTheOrientationBlock) {
    const std::string text = slurp("hessian/gaussian/two_atoms.out");
    const std::string cl = "      2         17           0        1.058354    0.000000    0.000000\n";
    ASSERT_NE(text.find(cl), std::string::npos);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.rfind(from), from.size(), to);
        return t;
    };
    const std::vector<std::string> cases = {
        replaced(cl, "      2         17             1.058354    0.000000    0.000000\n"),
        replaced("Input orientation:", "Z-Matrix orientation:"),
        replaced(cl, "      2         -1           0        0.000000    1.000000    0.000000\n" + cl),
    };
    test::Workdir dir(false);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        reset_state();
        st().a.resize(2, AtomRec{});
        st().a[1].index = 6;
        st().a[2].index = 17;
        htest::ConsoleCapture cap;
        loadgauhess_out(dir.write("v.out", cases[c]));
        EXPECT_NEAR(st().a[2].x, 2.0, 1e-6);
        EXPECT_EQ(st().a[2].y, 0.0);
        EXPECT_EQ(st().hess(6, 6), 1.556);
    }
}

// Coordinates that are not finite, as read or once in Bohr, are input errors
// naming the line; the atoms keep theirs.
TEST(HessianAtoms, CoordinatesThatAreNotFiniteAreInputErrors) {
    struct Case {
        std::string fixture, good, bad, message;
        int line;
    };
    const std::string cl = "      2         17           0        1.058354    0.000000    0.000000";
    const Case cases[] = {
        {"hessian/psi4/water/water.fchk", "1.60613723e-01", "nan",
         "a number that is not finite (NaN) in the y coordinate of atom 1", 16},
        {"hessian/psi4/water/water.fchk", "1.13681157e+00", "-Infinity",
         "a number that is not finite (-Infinity) in the z coordinate of atom 3", 17},
        {"hessian/gaussian/two_atoms.out", cl, "      2         17           0        inf    0.000000    0.000000",
         "a number that is not finite (Infinity) in the x coordinate of centre 2", 0},
        {"hessian/gaussian/two_atoms.out", cl, "      2         17           0        0.0    1e308    0.000000",
         "a number that is not finite after its unit conversion (1e+308) in the y coordinate of centre 2", 0},
    };
    test::Workdir dir(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        std::string t = slurp(c.fixture);
        const bool fchk = c.fixture.find(".fchk") != std::string::npos;
        const std::size_t at = fchk ? t.find(c.good) : t.rfind(c.good);
        ASSERT_NE(at, std::string::npos);
        t.replace(at, c.good.size(), c.bad);
        const int line = c.line ? c.line : 1 + static_cast<int>(std::count(t.begin(), t.begin() + at, '\n'));
        if (fchk) {
            htest::atoms_from_xyz("hessian/psi4/water/water.xyz");
        } else {
            reset_state();
            st().a.resize(2, AtomRec{});
            st().a[1].index = 6;
            st().a[2].index = 17;
        }
        const double x = st().a[1].x;
        const std::string path = dir.write(fchk ? "bad.fchk" : "bad.out", t);
        htest::ConsoleCapture cap;
        try {
            if (fchk)
                loadgauhess_fch(path);
            else
                loadgauhess_out(path);
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message + " (file " + path + ", line " + std::to_string(line) + ")");
        }
        EXPECT_TRUE(st().hess.empty());
        EXPECT_EQ(st().a[1].x, x);
    }
}

TEST(GaussianOrientation, WithoutOrientationBlockIsFatal) {
    std::string text = slurp("hessian/gaussian/two_atoms.out");
    for (std::size_t at; (at = text.find("Input orientation:")) != std::string::npos;) text.replace(at, 6, "Other");
    test::Workdir dir(false);
    reset_state();
    st().a.resize(2, AtomRec{});
    htest::ConsoleCapture cap("\n");
    EXPECT_THROW(loadgauhess_out(dir.write("none.out", text)), FatalStop);
    EXPECT_NE(cap.text().find(" Error: Unable to find \"Input orientation:\" or \"Z-Matrix orientation:\" before the "
                              "force constants in this file!"),
              std::string::npos)
        << cap.text();
    EXPECT_TRUE(st().hess.empty());
}

bool same_atoms(const Vec1<AtomRec>& a, const Vec1<AtomRec>& b) {
    for (int i = 1; i <= a.size(); ++i)
        if (a[i].index != b[i].index || a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    return true;
}

// The orientation block gives the atom count of a Gaussian output.
TEST(GaussianOrientation, OtherAtomCountIsRefused) {
    reset_state();
    st().a.resize(3, AtomRec{});
    const Vec1<AtomRec> before = st().a;
    htest::ConsoleCapture cap("\n");
    EXPECT_THROW(loadgauhess_out(test_data("hessian/gaussian/two_atoms.out")), FatalStop);
    EXPECT_NE(cap.text().find(" Error: The number of atoms in "), std::string::npos) << cap.text();
    EXPECT_NE(cap.text().find(" is 2, but the loaded structure needs 3!"), std::string::npos) << cap.text();
    EXPECT_TRUE(st().hess.empty());
    EXPECT_TRUE(same_atoms(st().a, before));
}

struct Loader {
    const char* name;
    const char* file;   // below tests/data
    const char* xyz;    // the structure the file belongs to
    std::function<void(const std::string&)> load;
};

const std::vector<Loader> loaders = {
    {"fchk", "hessian/psi4/methanol/methanol.fchk", "hessian/psi4/methanol/methanol.xyz", loadgauhess_fch},
    {"orca", "hessian/orca/methanol_orca3.hess", "hessian/xtb/methanol/xtbopt.xyz", loadorcahess},
    {"gaussian", "hessian/gaussian/methanol/methanol_two_jobs.out", "hessian/xtb/methanol/xtbopt.xyz",
     loadgauhess_out},
};

// Swaps atoms i and j of the structure, its bonds following.
void swap_atoms(int i, int j) {
    std::swap(st().a[i], st().a[j]);
    const auto other = [&](int k) { return k == i ? j : (k == j ? i : k); };
    std::vector<std::array<int, 2>> bonds;
    for (const auto& b : st().bond) bonds.push_back({other(b[0]), other(b[1])});
    mtest::set_bonds(bonds);
}


// Atoms listed in another order: refused at the first atom whose element
// differs, and the structure is left as it was.
TEST(HessianAtoms, OtherElementOrderIsRefused) {
    for (const Loader& l : loaders) {
        SCOPED_TRACE(l.name);
        methanol(l.xyz);
        swap_atoms(2, 4);   // O and H
        const Vec1<AtomRec> before = st().a;
        htest::ConsoleCapture cap("\n");
        const std::string path = test_data(l.file);
        EXPECT_THROW(l.load(path), FatalStop);
        const std::string text = cap.text();
        EXPECT_EQ(text.substr(text.find(" Error:")), " Error: Atom 2 in " + path +
                                  " is O, but atom 2 of the loaded structure is H!\n The Hessian file must belong to "
                                  "the loaded structure, with the same atoms in the same order\n Press ENTER button "
                                  "to exit\n");
        EXPECT_TRUE(st().hess.empty());
        EXPECT_TRUE(same_atoms(st().a, before));
    }
}

// Same elements, but two hydrogens swapped: the file's coordinates stretch
// C1-H6 and O2-H3 of the structure; each gets a warning, and the file loads.
TEST(HessianAtoms, StretchedBondsAreWarned) {
    for (const Loader& l : loaders) {
        SCOPED_TRACE(l.name);
        methanol(l.xyz);
        swap_atoms(3, 6);
        htest::ConsoleCapture cap;
        l.load(test_data(l.file));
        EXPECT_FALSE(st().hess.empty());
        std::vector<std::string> warnings;
        for (const auto& line : test::lines_of(cap.text()))
            if (line.rfind(" Warning:", 0) == 0) warnings.push_back(line);
        ASSERT_EQ(warnings.size(), 2u) << cap.text();
        EXPECT_EQ(warnings[0].rfind(" Warning: With the coordinates of the Hessian file, bond 2(O)-3(H) is 2.0", 0), 0u)
            << warnings[0];
        EXPECT_NE(warnings[0].find(" Angstrom long, beyond its bond criterion of 1.115 Angstrom"), std::string::npos)
            << warnings[0];
        EXPECT_NE(warnings[1].find("bond 1(C)-6(H) is "), std::string::npos) << warnings[1];
    }
}

// The same atoms in the same order load without a word beyond the loader's lines.
TEST(HessianAtoms, MatchingFilesLoadWithoutWarnings) {
    for (const Loader& l : loaders) {
        SCOPED_TRACE(l.name);
        methanol(l.xyz);
        htest::ConsoleCapture cap;
        l.load(test_data(l.file));
        EXPECT_EQ(cap.text().find("Warning"), std::string::npos) << cap.text();
        EXPECT_EQ(st().a[2].index, 8);
    }
}

// ORCA 3 writes six columns a block: three blocks for methanol.
TEST(OrcaHess, SixColumnBlocks) {
    methanol("hessian/xtb/methanol/xtbopt.xyz");
    htest::ConsoleCapture cap;
    ASSERT_TRUE(loadxtbhess(test_data("hessian/xtb/methanol/hessian")));
    const Matrix want = st().hess;
    st().hess = Matrix();
    loadorcahess(test_data(methanol_orca3));
    EXPECT_LT(htest::maxdiff(st().hess, want), 1e-8);
}

// A block header that does not run on from the columns read so far, and a row
// label out of step, are input errors naming the line.
TEST(OrcaHess, BlockHeaderAndRowLabelsAreChecked) {
    const std::string text = slurp(methanol_orca3);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        t.replace(at, from.size(), to);
        return t;
    };
    const std::string h1 = "                   6             7             8             9            10            11\n";
    struct Case {
        std::string text;
        const char* where;
    };
    const std::vector<Case> cases = {
        // Five columns announced, six written: the next header is out of step.
        {replaced("             4             5\n", "             4\n"), "line 34"},
        {replaced(h1, "                   7             8             9            10            11            12\n"),
         "line 34"},
        {replaced(h1, ""), "line 34"},   // the first block runs on into the second
        {replaced("    15   -0.01946787", "    16   -0.01946787"), "line 31"},
    };
    test::Workdir dir(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        methanol("hessian/xtb/methanol/xtbopt.xyz");
        htest::ConsoleCapture cap;
        try {
            loadorcahess(dir.write("bad.hess", c.text));
            FAIL() << "no error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find("bad.hess, " + std::string(c.where)), std::string::npos) << e.what();
        }
    }
}

// The built program on methanol.mol2: the rotated two-job Gaussian output
// gives the param.txt of the unrotated xtb Hessian.
TEST(GaussianOrientationE2E, SameParametersAsTheXtbHessian) {
    const auto numbers = [](const std::string& text) {
        std::vector<double> v;
        for (const auto& line : test::lines_of(text)) {
            std::istringstream in(line);
            for (std::string w; in >> w;) {
                char* end = nullptr;
                const double x = std::strtod(w.c_str(), &end);
                if (end != w.c_str() && *end == '\0') v.push_back(x);
            }
        }
        return v;
    };
    std::vector<std::vector<double>> got;
    for (const char* file : {"hessian/xtb/methanol/hessian", methanol_out.c_str()}) {
        test::Workdir w;
        w.copy_test_file("hessian/xtb/methanol/methanol.mol2");
        const std::string name = w.copy_test_file(file).substr(w.path().size() + 1);
        const auto r = w.run({"6", name, "2", "0"}, {"methanol.mol2"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        got.push_back(numbers(w.read("param.txt")));
    }
    ASSERT_EQ(got[0].size(), got[1].size());
    ASSERT_GT(got[0].size(), 30u);
    for (std::size_t n = 0; n < got[0].size(); ++n) {
        double d = std::fabs(got[1][n] - got[0][n]);
        d = std::min(d, std::fabs(d - 360.0));   // a dihedral of 180 degrees may print as -180
        EXPECT_LE(d, 2e-3 * std::fabs(got[0][n]) + 2e-3) << "number " << n + 1 << ": " << got[1][n] << " for "
                                                          << got[0][n];
    }
}

}  // namespace
}  // namespace varnok
