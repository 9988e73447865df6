// Hessian file input: the real xtb, CP2K and psi4 files, hand-written Gaussian
// output and ORCA .hess files, and the program recognition of output files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/textfile.hpp"
#include "core/units.hpp"
#include "hessian/loadhess.hpp"
#include "tests/hessian/hessin_support.hpp"
#include "tests/support/run_program.hpp"

namespace varnok {
namespace {

using test::test_data;

void expect_frequencies(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "mode " << i + 1;
}

// Largest |sum over atoms j of H(row, 3(j-1)+k)|: zero for a Hessian that a
// translation leaves unchanged.
double sum_rule(const Matrix& h) {
    const int n = h.rows() / 3;
    double worst = 0;
    for (int r = 1; r <= h.rows(); ++r)
        for (int k = 1; k <= 3; ++k) {
            double s = 0;
            for (int j = 1; j <= n; ++j) s += h(r, 3 * (j - 1) + k);
            worst = std::max(worst, std::fabs(s));
        }
    return worst;
}

class XtbFiles : public ::testing::TestWithParam<const char*> {};

// The loaded matrix is the one xtb diagonalised: same harmonic frequencies.
TEST_P(XtbFiles, FrequenciesMatchVibspectrum) {
    const std::string m = GetParam();
    htest::atoms_from_xyz("hessian/xtb/" + m + "/xtbopt.xyz");
    htest::ConsoleCapture cap;
    ASSERT_TRUE(loadxtbhess(test_data("hessian/xtb/" + m + "/hessian")));
    EXPECT_EQ(cap.text(), " Loading xtb hessian file finished!\n");
    ASSERT_EQ(st().hess.rows(), 3 * st().ncenter());
    expect_frequencies(htest::frequencies(st().hess), htest::xtb_frequencies("hessian/xtb/" + m + "/xtb_frequencies.txt"), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Molecules, XtbFiles, ::testing::Values("water", "methanol", "ethanol", "benzene"));

class XtbLayout : public ::testing::Test {
protected:
    void SetUp() override {
        reset_state();
        st().a.push_back(AtomRec{});   // one atom: a 3 x 3 matrix
    }
    std::string file(const std::string& body) { return dir.write("h", "$hessian\n" + body); }
    test::Workdir dir{false};
    htest::ConsoleCapture cap;
};

TEST_F(XtbLayout, FillsColumnByColumn) {
    ASSERT_TRUE(loadxtbhess(file("1 2 3 4\n 5 6\n7 8 9\n")));
    const Matrix& h = st().hess;
    EXPECT_EQ(h(2, 1), 2.0);
    EXPECT_EQ(h(1, 2), 4.0);
    EXPECT_EQ(h(3, 3), 9.0);
    // Free-format items the plain fast path does not take give the same values.
    ASSERT_TRUE(loadxtbhess(file("1.0D0, 2 3\n4 5E0 6,7\n8 +9\n$end\n")));
    EXPECT_EQ(h(2, 1), 2.0);
    EXPECT_EQ(h(1, 2), 4.0);
    EXPECT_EQ(h(3, 3), 9.0);
}

// A number too small for a double reads as zero, on either path.
TEST_F(XtbLayout, ValueTooSmallForADoubleReadsAsZero) {
    ASSERT_TRUE(loadxtbhess(file("1 1e-999 3\n4 5 -1d-400\n7 8 9\n")));
    const Matrix& h = st().hess;
    EXPECT_EQ(h(2, 1), 0.0);
    EXPECT_EQ(h(3, 2), 0.0);
    EXPECT_EQ(h(3, 3), 9.0);
}

// Only "$hessian" followed by exactly (3N)^2 numbers is an xtb Hessian of this structure.
TEST_F(XtbLayout, RefusesWrongNumberOfValues) {
    for (const char* body : {"1 2 3 4 5 6 7 8\n", "1 2 3 4 5 6 7 8 9 10\n", "1 2 3 4\n5 6 7 8 9\n10\n",
                             "1 2 3 4 x 6 7 8 9\n", ""}) {
        st().hess = Matrix();
        EXPECT_FALSE(loadxtbhess(file(body))) << body;
        EXPECT_TRUE(st().hess.empty()) << body;
    }
    EXPECT_NE(cap.text().find(" Note: \"$hessian\" in this file is not followed by the 9 values"), std::string::npos);
}

// Free-format items take NaN and Infinity; as elements of the matrix they are
// input errors naming the file, the line and the element. A number too large
// for a double is one too, not a sign of another format.
TEST_F(XtbLayout, ValueThatIsNotFiniteOrTooLargeIsAnInputError) {
    struct Case {
        const char* body;
        const char* fault;   // the message without the file and line
        int line;
    };
    const Case cases[] = {
        {"1 2 3 4 nan 6 7 8 9\n", "a number that is not finite (NaN) in the Hessian element 5", 2},
        {"1 2 3\n4 5 6\n7 8 -inf\n", "a number that is not finite (-Infinity) in the Hessian element 9", 4},
        {"1 2 3 4\n5, Infinity 7\n8 9\n", "a number that is not finite (Infinity) in the Hessian element 6", 3},
        {"1 2 3 4 1e999 6 7 8 9\n", "a number too large for a double (1e999) in the Hessian values", 2},
        {"1 2 3\n4 5 6\n7 8 -1e999\n", "a number too large for a double (-1e999) in the Hessian values", 4},
        {"1 2 3 4\n5 1.0D+400 7\n8 9\n", "a number too large for a double (1.0D+400) in the Hessian values", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        st().hess = Matrix();
        const std::string path = file(c.body);
        try {
            loadxtbhess(path);
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string(c.fault) + " (file " + path + ", line " + std::to_string(c.line) + ")");
        }
        EXPECT_TRUE(st().hess.empty());
    }
    EXPECT_EQ(cap.text().find("finished"), std::string::npos);
}

// A file of 18000 lines is parsed in blocks on several threads; lines that are
// not plain numbers, wherever they fall, give the same result as one reader.
class XtbBlocks : public ::testing::Test {
protected:
    static constexpr int n3 = 300;
    void SetUp() override {
        reset_state();
        st().a.resize(n3 / 3, AtomRec{});
        st().set.nthreads = 4;
        for (int k = 0; k < n3 * n3; ++k) {
            char buf[32];
            if (k % 7 == 3)
                std::snprintf(buf, sizeof buf, "%15.6E", std::sin(k) * 1e-3);
            else
                std::snprintf(buf, sizeof buf, "%15.10f", std::sin(k) * 0.1);
            tokens.push_back(buf);
            want.push_back(std::strtod(buf, nullptr));
        }
    }
    // Five values a line; line "at" (0-based data line) replaced when asked.
    std::string text(long at = -1, const std::string& line = "", const std::string& tail = "") const {
        std::string t = "$hessian\n";
        for (std::size_t k = 0; k < tokens.size(); k += 5) {
            if (static_cast<long>(k / 5) == at) {
                t += line + "\n";
                continue;
            }
            for (std::size_t j = k; j < k + 5; ++j) t += tokens[j];
            t += "\n";
        }
        return t + tail;
    }
    std::string five(std::size_t line, const char* sep) const {
        std::string t;
        for (std::size_t j = 5 * line; j < 5 * line + 5; ++j) t += tokens[j] + sep;
        return t;
    }
    bool load(const std::string& t) { return loadxtbhess(dir.write("hessian", t)); }
    void expect_values() const {
        for (int k = 0; k < n3 * n3; ++k)
            ASSERT_EQ(st().hess.data()[k], want[static_cast<std::size_t>(k)]) << "value " << k + 1;
    }
    std::vector<std::string> tokens;
    std::vector<double> want;
    test::Workdir dir{false};
    htest::ConsoleCapture cap;
};

TEST_F(XtbBlocks, SameValuesAsOneReader) {
    ASSERT_TRUE(load(text()));
    expect_values();
    ASSERT_TRUE(load(text(-1, "", "$end\n")));
    expect_values();
    // A line with commas in the third block: read by the free-format reader.
    st().hess = Matrix();
    ASSERT_TRUE(load(text(10000, five(10000, ","))));
    expect_values();
}

TEST_F(XtbBlocks, BadItemOrExtraValueAnywhere) {
    EXPECT_FALSE(load(text(6000, "  1.2.3  4  5  6  7")));   // not a number, second block
    EXPECT_FALSE(load(text(17999, five(17999, " ") + " 1.0")));   // one value too many
    EXPECT_FALSE(load(text(-1, "", "0.5\n")));
    EXPECT_FALSE(load(text(3, "")));   // five values short
    EXPECT_TRUE(st().hess.empty());
}

// The line after the plain lines of several blocks is where the error is found.
TEST_F(XtbBlocks, ValueThatIsNotFiniteAnywhereIsAnInputError) {
    for (const long at : {0L, 9000L, 17999L}) {
        SCOPED_TRACE(at);
        // the fifth value of the line replaced
        std::string line;
        for (std::size_t j = 5 * static_cast<std::size_t>(at); j < 5 * static_cast<std::size_t>(at) + 4; ++j)
            line += tokens[j];
        line += "  NaN";
        try {
            load(text(at, line));
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("(NaN) in the Hessian element " + std::to_string(5 * at + 5) + " ("), std::string::npos)
                << m;
            EXPECT_NE(m.find(", line " + std::to_string(at + 2) + ")"), std::string::npos) << m;
        }
        EXPECT_TRUE(st().hess.empty());
    }
}

// CP2K prints the Hessian mass-weighted; the loader weights it back to
// Hartree/Bohr^2: the translational sum rule holds and the frequencies are
// CP2K's own.
TEST(Cp2kOutput, UnweightedHessianWithCp2kFrequencies) {
    struct Case {
        const char* name;
        std::vector<double> freqs;
    };
    const std::vector<Case> cases = {
        {"water", {1438.129405, 3676.658632, 3788.141572}},
        {"methanol",
         {293.518826, 1021.431147, 1133.384226, 1191.056606, 1308.465834, 1444.909689, 1479.410929, 1491.082325,
          2961.506556, 2972.668445, 3060.088909, 3652.483916}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = std::string("hessian/cp2k/") + c.name + "/";
        htest::atoms_from_xyz(dir + c.name + ".xyz");
        htest::ConsoleCapture cap;
        loadcp2khess_out(test_data(dir + c.name + "_cp2k_vib.out"));
        EXPECT_EQ(cap.text(), " Loading CP2K .out file finished!\n");
        const Matrix& h = st().hess;
        EXPECT_LT(sum_rule(h), 1e-4);
        const Matrix ref = htest::read_plain_matrix(dir + "hessian_unweighted.txt", h.rows());
        EXPECT_LT(htest::maxdiff(h, ref), 5e-5);   // mass tables differ in the 5th digit
        expect_frequencies(htest::frequencies(h), c.freqs, 0.1);
    }
}

TEST(Cp2kOutput, RawBlockFailsSumRule) {
    // The printed block itself, read as Hartree/Bohr^2, is far from invariant.
    htest::atoms_from_xyz("hessian/cp2k/water/water.xyz");
    TextFile f(test_data("hessian/cp2k/water/water_cp2k_vib.out"));
    ASSERT_TRUE(loclabel(f, "Hessian in cartesian coordinates"));
    Matrix raw(9, 9);
    readmatgau(f, raw, false, "f13.6", 12, 2);
    EXPECT_GT(sum_rule(raw), 100.0);
    unweight_cp2k_hessian(raw);
    EXPECT_LT(sum_rule(raw), 1e-4);
}

TEST(Cp2kOutput, MatrixOfAnotherSizeIsAnInputError) {
    reset_state();
    st().a.resize(2, AtomRec{});
    st().a[1].index = 8;
    st().a[2].index = 1;
    htest::ConsoleCapture cap;
    try {
        loadcp2khess_out(test_data("hessian/cp2k/water/water_cp2k_vib.out"));
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("water_cp2k_vib.out, line"), std::string::npos) << e.what();
    }
}

class Psi4Fchk : public ::testing::TestWithParam<const char*> {};

// Coordinates come from the file; the lower triangle is mirrored.
TEST_P(Psi4Fchk, LoadsAtomsAndForceConstants) {
    const std::string m = GetParam();
    const std::string dir = "hessian/psi4/" + m + "/";
    htest::atoms_from_xyz(dir + m + ".xyz");
    const Vec1<AtomRec> want = st().a;
    for (AtomRec& a : st().a) {
        a.x = a.y = a.z = 99.0;
        a.name = "keep";
    }
    htest::ConsoleCapture cap;
    loadgauhess_fch(test_data(dir + m + ".fchk"));
    EXPECT_EQ(cap.text(),
              " Loading .fch/fchk file finished!\n Note: Equilibrium geometry parameters given later will be calculated "
              "based on the coordinates in the .fch/fchk file\n");
    for (int i = 1; i <= st().ncenter(); ++i) {
        EXPECT_EQ(st().a[i].index, want[i].index);
        EXPECT_NEAR(st().a[i].x, want[i].x, 2e-5);
        EXPECT_NEAR(st().a[i].z, want[i].z, 2e-5);
        EXPECT_EQ(st().a[i].name, "keep");
    }
    const Matrix ref = htest::read_plain_matrix(dir + "hessian_full.txt", 3 * st().ncenter());
    EXPECT_LT(htest::maxdiff(st().hess, ref), 1e-8);
}

INSTANTIATE_TEST_SUITE_P(Molecules, Psi4Fchk, ::testing::Values("water", "methanol"));

TEST(Fchk, WithoutForceConstantsIsFatal) {
    htest::atoms_from_xyz("hessian/psi4/water/water.xyz");
    htest::ConsoleCapture cap("\n");
    EXPECT_THROW(loadgauhess_fch(test_data("hessian/psi4/water/psi4_nofc.fchk")), FatalStop);
    EXPECT_EQ(cap.text(),
              " Error: Unable to find \"Cartesian Force Constants\" from this file!\n The fch/fchk file must be "
              "produced by \"freq\" task\n Press ENTER button to exit\n");
}

// A file of another atom count is refused before anything is overwritten.
TEST(Fchk, OtherAtomCountIsRefused) {
    htest::atoms_from_xyz("hessian/xtb/methanol/xtbopt.xyz");
    const Vec1<AtomRec> before = st().a;
    htest::ConsoleCapture cap("\n");
    EXPECT_THROW(loadgauhess_fch(test_data("hessian/psi4/water/water.fchk")), FatalStop);
    EXPECT_NE(cap.text().find(" Error: The number of atoms in "), std::string::npos);
    EXPECT_NE(cap.text().find(" is 3, but the loaded structure needs 6!"), std::string::npos);
    EXPECT_TRUE(st().hess.empty());
    EXPECT_EQ(st().a[1].index, before[1].index);
    EXPECT_EQ(st().a[1].x, before[1].x);
}

// An atomic number outside the element table would index past it later.
TEST(Fchk, AtomicNumberOutOfRangeIsAnInputError) {
    htest::atoms_from_xyz("hessian/psi4/water/water.xyz");
    std::ifstream in(test_data("hessian/psi4/water/water.fchk"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string numbers = "           8           1           1";
    ASSERT_NE(text.find(numbers), std::string::npos);
    text.replace(text.find(numbers), numbers.size(), "         200           1           1");
    test::Workdir dir(false);
    htest::ConsoleCapture cap;
    EXPECT_THROW(loadgauhess_fch(dir.write("big.fchk", text)), InputError);
}

TEST(Fchk, ShortForceConstantBlockIsAnInputError) {
    htest::atoms_from_xyz("hessian/psi4/water/water.xyz");
    test::Workdir dir(false);
    std::ifstream in(test_data("hessian/psi4/water/water.fchk"));
    std::string text, line;
    while (std::getline(in, line)) {
        text += line + "\n";
        if (line.rfind("Cartesian Force Constants", 0) == 0) {
            std::getline(in, line);
            text += line + "\n";
            break;   // one line of the 45 values only
        }
    }
    htest::ConsoleCapture cap;
    EXPECT_THROW(loadgauhess_fch(dir.write("short.fchk", text)), InputError);
}

Matrix gaussian_reference() { return htest::read_plain_matrix("hessian/gaussian/two_atoms_hessian.txt", 6); }

void set_two_atoms() {
    reset_state();
    AtomRec a;
    a.index = 6;
    st().a.push_back(a);
    a.index = 17;
    a.x = 2.0;
    st().a.push_back(a);
}

// Lower triangle in two blocks; of two matrices in the file, the last, with
// the atoms of its own orientation block.
TEST(GaussianOutput, LastMatrixMirroredWithItsOrientation) {
    set_two_atoms();
    st().a[2].x = 3.0;
    htest::ConsoleCapture cap;
    loadgauhess_out(test_data("hessian/gaussian/two_atoms.out"));
    EXPECT_EQ(cap.text(),
              " Note: 2 sections of \"Force constants in Cartesian coordinates\" are found in this file, the last one "
              "is used\n Loading Gaussian .out file finished!\n Note: Equilibrium geometry parameters given later will "
              "be calculated based on the coordinates in the .out file\n");
    Matrix twice = gaussian_reference();
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) twice(i, j) *= 2;
    EXPECT_LT(htest::maxdiff(st().hess, twice), 1e-12);
    EXPECT_NEAR(st().a[2].x, 2.0, 1e-6);   // 1.058354 Angstrom
    EXPECT_EQ(st().a[2].index, 17);
}

TEST(GaussianOutput, UnreadableValueIsAnInputErrorNamingTheLine) {
    set_two_atoms();
    std::ifstream in(test_data("hessian/gaussian/two_atoms.out"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string good = "-0.552000D+00";   // last matrix, row 5, column 2 (line 37)
    const std::size_t at = text.find(good);
    ASSERT_NE(at, std::string::npos);
    std::string bad_value = text, cut_short = text;
    bad_value.replace(at, good.size(), "-0.55200?D+00");
    cut_short.erase(at, cut_short.find('\n', at) - at);   // row 5 ends after column 1
    test::Workdir dir(false);
    htest::ConsoleCapture cap;
    for (const std::string& t : {bad_value, cut_short}) {
        try {
            loadgauhess_out(dir.write("bad.out", t));
            FAIL() << "no error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find("bad.out, line 37"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(cap.text().find("finished"), std::string::npos);
}

TEST(GaussianOutput, MissingLabelIsFatal) {
    htest::atoms_from_xyz("hessian/xtb/water/xtbopt.xyz");
    htest::ConsoleCapture cap("\n");
    EXPECT_THROW(loadgauhess_out(test_data("hessian/xtb/water/xtb_g98.out")), FatalStop);
    EXPECT_EQ(cap.text(),
              " Error: Unable to find \"Force constants in Cartesian coordinates\" from this file!\n Press ENTER "
              "button to exit\n");
}

TEST(OrcaHess, AtomsAndBlocks) {
    set_two_atoms();
    st().a[2].index = 9;
    htest::ConsoleCapture cap;
    loadorcahess(test_data("hessian/orca/two_atoms.hess"));
    EXPECT_EQ(cap.text(),
              " Loading ORCA .hess file finished!\n Note: Equilibrium geometry parameters given later will be "
              "calculated based on the coordinates in the .hess file\n");
    EXPECT_LT(htest::maxdiff(st().hess, gaussian_reference()), 1e-12);
    EXPECT_EQ(st().a[1].index, 6);
    EXPECT_EQ(st().a[2].index, 9);   // "CL" is no element symbol: kept
    EXPECT_DOUBLE_EQ(st().a[1].x, 0.123456789);
    EXPECT_DOUBLE_EQ(st().a[2].z, -0.75);
}

TEST(OrcaHess, OtherSizeIsRefused) {
    test::Workdir dir(false);
    std::ifstream in(test_data("hessian/orca/two_atoms.hess"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    htest::ConsoleCapture cap("\n\n");
    reset_state();
    st().a.resize(3, AtomRec{});
    EXPECT_THROW(loadorcahess(dir.write("a.hess", text)), FatalStop);   // 2 atoms in the file
    set_two_atoms();
    std::string t = text;
    t.replace(t.find("$hessian\n6"), 10, "$hessian\n9");
    EXPECT_THROW(loadorcahess(dir.write("b.hess", t)), FatalStop);
    EXPECT_NE(cap.text().find("Hessian dimension in "), std::string::npos);
    EXPECT_TRUE(st().hess.empty());
}

// Numbers that are not finite, in the Hessian or the coordinates, are input
// errors naming the line; nothing of the file is taken.
TEST(OrcaHess, NumbersThatAreNotFiniteAreInputErrors) {
    struct Case {
        const char* good;   // a text standing once in the file
        const char* bad;
        std::string message;
        int line;
    };
    const Case cases[] = {
        {"5.8900000000E-01", "nan", "a number that is not finite (NaN) in the Hessian element of row 3, column 3", 18},
        {"7.7800000000E-01", "-Inf", "a number that is not finite (-Infinity) in the Hessian element of row 6, column 6",
         28},
        {"0.123456789", "inf", "a number that is not finite (Infinity) in the x coordinate of atom 1 of \"$atoms\"",
         36},
        {"0.300000000", "NaN", "a number that is not finite (NaN) in the y coordinate of atom 2 of \"$atoms\"", 37},
    };
    std::ifstream in(test_data("hessian/orca/two_atoms.hess"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    test::Workdir dir(false);
    htest::ConsoleCapture cap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        set_two_atoms();
        std::string t = text;
        ASSERT_NE(t.find(c.good), std::string::npos);
        t.replace(t.find(c.good), std::string(c.good).size(), c.bad);
        const std::string path = dir.write("bad.hess", t);
        try {
            loadorcahess(path);
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message + " (file " + path + ", line " + std::to_string(c.line) + ")");
        }
        EXPECT_TRUE(st().hess.empty());
        EXPECT_EQ(st().a[1].x, 0.0);
    }
    EXPECT_EQ(cap.text().find("finished"), std::string::npos);
}

// Six searches from the top, each within its line limit.
TEST(Outputprog, RecognisesPrograms) {
    const std::string pad500(500, '\n'), pad199(199, '\n'), pad200(200, '\n');
    struct Case {
        std::string text;
        QcProg want;
    };
    const std::vector<Case> cases = {
        {" Copyright Gaussian, Inc.\n", QcProg::Gaussian},
        {pad500 + " Gaussian, Inc.\n", QcProg::Unknown},
        {pad199 + " Entering Gaussian System\n" + pad500 + " Gaussian, Inc.\n", QcProg::Gaussian},
        {pad200 + " Entering Gaussian System\n", QcProg::Unknown},
        {"  * O   R   C   A *\n", QcProg::Orca},
        {" GAMESS VERSION = 2020\n", QcProg::Gamess},
        {" Firefly Project\n", QcProg::Firefly},
        {" CP2K| version string: 2023.1\n", QcProg::Cp2k},
        {";Gaussian, Inc\n CP2K|\n", QcProg::Cp2k},
        {" nothing here\n", QcProg::Unknown},
    };
    test::Workdir dir(false);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        TextFile f(dir.write("p" + std::to_string(i) + ".out", cases[i].text));
        EXPECT_EQ(outputprog(f), cases[i].want) << "case " << i;
    }
}

TEST(Readmatgau, FullMatrixOfTwoBlocksWithHeaders) {
    test::Workdir dir(false);
    // Row label of 12 characters, values in 13 columns, two header lines.
    const auto row = [](int r, std::initializer_list<const char*> vals) {
        std::string l = "   " + std::to_string(r) + "  X     ";
        for (const char* v : vals) l += std::string(13 - std::string(v).size(), ' ') + v;
        return l + "\n";
    };
    std::string t = " label\n\n         1            2            3            4            5\n";
    t += row(1, {"1.100000", "1.200000", "1.300000", "1.400000", "1.500000"});
    t += row(2, {"2.100000", "2.200000", "-2.300000", "2.400000", "2.500000"});
    t += "\n         6\n" + row(1, {"1.600000"}) + row(2, {"2.6"});
    TextFile f(dir.write("m.out", t));
    Matrix m(2, 6);
    readmatgau(f, m, false, "f13.6", 12, 2);
    EXPECT_EQ(m(1, 1), 1.1);
    EXPECT_EQ(m(2, 3), -2.3);
    EXPECT_EQ(m(2, 5), 2.5);
    EXPECT_EQ(m(1, 6), 1.6);
    EXPECT_EQ(m(2, 6), 2.6);
}

}  // namespace
}  // namespace varnok
