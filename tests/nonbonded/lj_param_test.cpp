/*
 * Tests the LJ step: lj_step looks up each atom's atmtype in LJ_param.dat in the working folder,
 * converts the values with lj_convert and stores sigma and epsilon in st().a, while
 * refresh_meaning fills one description per atom from the text after ";" on the matching line.
 * LjTest builds atoms with HandMolecule and then assigns types; answers and output, which come
 * from AtomtypeTest, feed prompts and capture console text. A type with no line makes lj_step
 * return false, whereas a malformed line reached during the lookup, or a missing file, throws
 * InputError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/errors.hpp"
#include "nonbonded/lj_param.hpp"
#include "tests/nonbonded/atomtype_support.hpp"

namespace varnok::test {
namespace {

class LjTest : public AtomtypeTest {
protected:
    // Atoms of the given elements and types.
    void atoms(const std::vector<std::pair<int, std::string>>& list) {
        HandMolecule m;
        for (std::size_t k = 0; k < list.size(); ++k) m.atoms.push_back({list[k].first, double(k), 0, 0});
        m.install();
        // Types are set after install, at atom indices that start from 1.
        for (std::size_t k = 0; k < list.size(); ++k) st().a[int(k) + 1].atmtype = list[k].second;
    }
    Vec1<std::string> meanings() {
        Vec1<std::string> m;
        refresh_meaning(m);
        return m;
    }
};

TEST(LjConvert, RstarAndKcalToSigmaAndKj) {
    double eps = 0, sigma = 0;
    // Rmin 4.0 is twice Rstar 2.0; sigma = 4.0 / 2^(1/6) / 10 = 0.35636 nm, and epsilon = 0.1 *
    // 4.184 = 0.4184.
    lj_convert(0.1, 2 * 2.0, eps, sigma);
    EXPECT_NEAR(sigma, 0.3563594872561357, 1e-15);
    EXPECT_NEAR(eps, 0.4184, 1e-15);
}

TEST_F(LjTest, FirstLineOfATypeCountsAndNamesAreCaseSensitive) {
    // The comment line and the blank line are skipped; "CA" and "ca" are different types, and for
    // a type listed twice only its first line counts.
    dir_.write("LJ_param.dat",
               "; comment\n"
               "\n"
               "CA   1.0  0.5  ;upper case\n"
               "ca   2.0  0.1  ; first ca\n"
               "ca   3.0  0.2  ;second ca\n"
               "hx   1.5  0.3\n"
               "hx   1.6  0.3  ;only on the second line\n"
               "ce   1.9  0.2  ;\n"
               "C*   1.9080  0.0860  ;aromatic TRP carbon\n");
    atoms({{6, "ca"}, {1, "hx"}, {6, "ce"}, {6, "C*"}, {6, "CA"}});
    answers({});
    ASSERT_TRUE(lj_step());
    double eps = 0, sigma = 0;
    lj_convert(0.1, 4.0, eps, sigma);
    EXPECT_DOUBLE_EQ(st().a[1].sigma, sigma);
    EXPECT_DOUBLE_EQ(st().a[1].epsilon, eps);
    lj_convert(0.0860, 2 * 1.9080, eps, sigma);
    EXPECT_DOUBLE_EQ(st().a[4].sigma, sigma);
    lj_convert(0.5, 2.0, eps, sigma);
    EXPECT_DOUBLE_EQ(st().a[5].epsilon, eps);
    EXPECT_TRUE(has_line(output(), " Well, LJ parameters of all atoms can be found in LJ_param.dat. Now we go to next stage"));

    auto m = meanings();
    EXPECT_EQ(m[1], " first ca");   // the blank after ";" stays
    EXPECT_EQ(m[2], "Unknown");     // first hx line has no ";"
    EXPECT_EQ(m[3], "");            // ";" as the last character
    EXPECT_EQ(m[4], "aromatic TRP carbon");
    EXPECT_EQ(m[5], "upper case");
}

TEST_F(LjTest, MissingTypeNamesTheFirstAtomAndKeepsTheEarlierValues) {
    dir_.write("LJ_param.dat", "c3 1.9080 0.1094 ;Sp3 C\n");
    atoms({{6, "c3"}, {1, "?"}, {17, "cl"}});
    // Atom 2 is given a preset sigma so the test can show that a failed step leaves it unchanged.
    st().a[2].sigma = 7;
    // One answer serves the ENTER prompt that follows the error.
    answers({"ignored"});
    EXPECT_FALSE(lj_step());
    EXPECT_TRUE(has_line(output(), " Error: Unable to find LJ parameter for atom     2H  with type ?         !"));
    EXPECT_TRUE(has_line(output(), " Please modify your assignment or LJ_param.dat file"));
    EXPECT_TRUE(has_line(output(), " Press ENTER button to continue"));
    // The step stops at the first atom without a line, so atom 3 is never reported.
    EXPECT_EQ(output().find("atom     3"), std::string::npos);
    EXPECT_GT(st().a[1].sigma, 0.3);
    EXPECT_EQ(st().a[2].sigma, 7);
    EXPECT_EQ(meanings()[2], "Unknown");
}

TEST_F(LjTest, MalformedDataLineStopsOnlyWhenTheStepReachesIt) {
    // Lines that are not comments: a ";" after leading blanks, a short line,
    // a non-number. The meaning refresh passes them all.
    const std::string bad[] = {"  ; indented comment\n", "hx 1.5\n", "hx 1.5 abc\n"};
    for (const auto& b : bad) {
        SCOPED_TRACE(b);
        // The bad line sits between the c3 and hc lines, so only lookups that read past it reach
        // it.
        dir_.write("LJ_param.dat", "c3 1.9080 0.1094 ;Sp3 C\n" + b + "hc 1.4870 0.0157 ;H on C\n");
        atoms({{6, "c3"}, {1, "hc"}});
        EXPECT_EQ(meanings()[2], "H on C");
        EXPECT_THROW(lj_step(), InputError);      // hc lies after the bad line
        atoms({{6, "c3"}});
        EXPECT_TRUE(lj_step());                    // c3 lies before it
        atoms({{6, "c3"}, {1, "zz"}});
        EXPECT_THROW(lj_step(), InputError);      // no line for zz: the whole file is read
    }
}

// Numbers whose sigma or epsilon [ atomtypes ] cannot carry are malformed lines.
TEST_F(LjTest, NonFiniteAndUnwritableNumbersAreInputErrorsNamingTheLine) {
    // Cases that overflow when read, that become infinite once Rstar is doubled or epsilon is
    // converted, or that cannot fit the output format must each be reported with their line.
    const std::pair<const char*, const char*> cases[] = {
        {"c3 Inf 0.1094\n", "a number that is not finite (Infinity)"},
        {"c3 1.9080 NaN\n", "a number that is not finite (NaN)"},
        {"c3 -Infinity 0.1094\n", "a number that is not finite (-Infinity)"},
        {"c3 1e999 0.1094\n", "a number too large for a double (1e999) in the LJ parameters (file "},
        {"c3 1.9080 -1D400\n", "a number too large for a double (-1D400) in the LJ parameters (file "},
        {"c3 1e308 0.1094\n", "not finite after its unit conversion (1e+308)"},   // Rmin = 2 Rstar
        {"c3 1.9080 1e308\n", "not finite after its unit conversion (1e+308)"},
        {"c3 1.9080 1e100\n", "is written as \"  4.184000+100\" in (1p,e14.6)"},
        {"c3 1e102 0.1094\n", "cannot hold (1e+102"},
    };
    for (const auto& [line, fault] : cases) {
        SCOPED_TRACE(line);
        dir_.write("LJ_param.dat", std::string("hc 1.4870 0.0157 ;H on C\n") + line);
        atoms({{6, "c3"}});
        try {
            lj_step();
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(fault), std::string::npos) << msg;
            EXPECT_NE(msg.find("LJ_param.dat, line 2)"), std::string::npos) << msg;
        }
        atoms({{1, "hc"}});
        // The hc line before the faulty one still loads, because the lookup stops at its match.
        EXPECT_TRUE(lj_step());   // the line before it still serves
    }
}

TEST_F(LjTest, OnlyTheFirst200ColumnsCount) {
    // "c3 1.9 0.1 ;" takes 12 columns and 190 x's follow, but reading stops at column 200, so 188
    // x's remain.
    std::string desc(190, 'x');
    dir_.write("LJ_param.dat", "c3 1.9 0.1 ;" + desc + "\n");
    atoms({{6, "c3"}});
    EXPECT_EQ(meanings()[1], std::string(200 - 12, 'x'));
}

TEST_F(LjTest, MissingFileIsAnInputError) {
    std::filesystem::remove("LJ_param.dat");
    atoms({{6, "c3"}});
    Vec1<std::string> m;
    // Both the meaning refresh and the LJ step throw when LJ_param.dat is missing.
    EXPECT_THROW(refresh_meaning(m), InputError);
    EXPECT_THROW(lj_step(), InputError);
}

// The shipped file: GAFF 1.4, UFF for elements 1 to 103, AMBER parm99.
TEST_F(LjTest, ShippedFileServesGaffUffAndAmberTypes) {
    std::vector<std::pair<int, std::string>> list = {{6, "c3"}, {8, "ow"}, {1, "hw"}, {6, "CT"}, {7, "N*"}};
    // Atoms 6 through 108 get UF_ types built from the trimmed element names, so element el sits
    // at atom index 5 + el.
    for (int el = 1; el <= 103; ++el) list.push_back({el, "UF_" + std::string(rtrim(ind2name[el]))});
    atoms(list);
    answers({});
    ASSERT_TRUE(lj_step());
    double eps = 0, sigma = 0;
    lj_convert(0.1094, 2 * 1.9080, eps, sigma);   // gaff.dat c3
    EXPECT_DOUBLE_EQ(st().a[1].sigma, sigma);
    EXPECT_DOUBLE_EQ(st().a[1].epsilon, eps);
    EXPECT_NEAR(st().a[4].sigma, 0.339967, 1e-5);    // amber99sb ffnonbonded.itp CT
    EXPECT_NEAR(st().a[4].epsilon, 0.457730, 1e-4);
    // The hw type has zero sigma.
    EXPECT_EQ(st().a[3].sigma, 0.0);
    lj_convert(0.105, 3.851, eps, sigma);        // UFF C_3: x = 3.851, D = 0.105
    EXPECT_NEAR(st().a[5 + 6].sigma, sigma, 1e-12);
    EXPECT_NEAR(st().a[5 + 6].epsilon, eps, 1e-12);
    auto m = meanings();
    EXPECT_EQ(m[1], "GAFF: Sp3 C");
    EXPECT_EQ(m[4], "AMBER (parm99): sp3 aliphatic C");
}

}  // namespace
}  // namespace varnok::test
