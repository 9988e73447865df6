// Degenerate terms, broken Hessians, the DRIH lookup and the scale factors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/state.hpp"
#include "hessian/hessric.hpp"
#include "hessian/methods.hpp"
#include "tests/hessian/methods_support.hpp"

using namespace varnok;
using namespace varnok::mtest;

namespace {

// A plain substring test used to check for pieces of captured console output.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs formhessric with its console traffic captured by ConsoleIo on empty input. The tests call
// it whenever k_method is 4, before asking for constants.
void formhessric_quiet() {
    ConsoleIo io("");
    formhessric();
}

// For methods 1, 2, 3 and 5, each bond, angle and dihedral involving the coincident pair returns 0
// and prints an error naming its atoms, each index right-aligned in a field of six.
TEST(MethodsFaults, CoincidentAtomsGiveErrorAndZero) {
    // Atoms 1 and 2 at one place.
    set_atoms({{6, {0.5, 0.2, 0.1}}, {6, {0.5, 0.2, 0.1}}, {8, {2.6, 0.4, -0.3}}, {1, {3.1, 2.0, 0.2}}});
    set_bonds({{2, 3}, {3, 4}});
    set_model_hessian({{0.5, bond_row(2, 3)}, {0.4, bond_row(3, 4)}});
    for (int m : {1, 2, 3, 5}) {
        st().k_method = m;
        struct Case {
            std::function<double()> f;
            std::string msg;
        };
        const std::vector<Case> cases{
            {[] { return calcbondparm(1, 2); }, "\n ERROR: Unable to obtain k for bond     1     2 since two"},
            {[] { return calcangleparm(2, 1, 3); }, "\n ERROR: Unable to obtain k for angle     2     1     3 since two"},
            {[] { return calcdihparm(1, 2, 3, 4); }, "\n ERROR: Unable to obtain k for dihedral     1     2     3     4"},
        };
        for (const auto& c : cases) {
            // A fresh ConsoleIo for each call, so io.text() holds only that call's output.
            ConsoleIo io("");
            const double k = c.f();
            EXPECT_EQ(k, 0.0) << "method " << m << ": " << c.msg;
            EXPECT_TRUE(has(io.text(), c.msg)) << io.text();
            EXPECT_TRUE(has(io.text(), "are at the same place! k is set to 0")) << io.text();
        }
    }
    // The improper case is checked with method 2 only.
    st().k_method = 2;
    ConsoleIo io("");
    EXPECT_EQ(calcimpparm(4, 1, 2, 3), 0.0);
    EXPECT_TRUE(has(io.text(), " ERROR: Unable to obtain k for improper     4     1     2     3 since two"));
}

// Atoms 2, 3 and 4 lie on the x axis, so the angle 2-3-4 is 180 degrees and the dihedral 1-2-3-4
// is undefined.
TEST(MethodsFaults, ItlhDihedralThroughStraightAngleGivesErrorAndZero) {
    // 2-3-4 on one line: the dihedral's B row has no value.
    set_atoms({{1, {0.0, 1.8, 0.4}}, {6, {0.0, 0.0, 0.0}}, {6, {2.3, 0.0, 0.0}}, {7, {4.5, 0.0, 0.0}}});
    set_bonds({{1, 2}, {2, 3}, {3, 4}});
    set_model_hessian({{0.5, bond_row(1, 2)}, {0.6, bond_row(2, 3)}, {0.7, bond_row(3, 4)}});
    st().k_method = 5;
    ConsoleIo io("");
    EXPECT_EQ(calcdihparm(1, 2, 3, 4), 0.0);
    EXPECT_TRUE(has(io.text(), "\n ERROR: Unable to obtain k for dihedral     1     2     3     4 since one of its "
                               "angles is straight! k is set to 0\n"))
        << io.text();
}

// Entry (1, 4) lies in the 3x3 block of atoms 1 and 2, rows 1-3 and columns 4-6. Bond 1-2 must
// give 0 with a warning, while bond 2-3, whose block excludes that entry, stays finite.
TEST(MethodsFaults, NonFiniteHessianBlockGivesWarningAndZero) {
    load_molecule("ethanol");
    st().hess(1, 4) = std::numeric_limits<double>::quiet_NaN();   // block (1, 2)
    for (int m : {1, 2, 3, 5}) {
        st().k_method = m;
        ConsoleIo io("");
        EXPECT_EQ(calcbondparm(1, 2), 0.0) << "method " << m;
        EXPECT_TRUE(has(io.text(), " Warning: ")) << io.text();
        EXPECT_TRUE(std::isfinite(calcbondparm(2, 3)));
    }
}

// With method 4, constants are looked up among the redundant internal coordinates built by
// formhessric.
TEST(MethodsFaults, DrihLookupAndTermsMissingFromTheList) {
    load_molecule("ethanol");
    st().k_method = 4;
    formhessric_quiet();
    ConsoleIo io("");
    // Reversed order finds the same coordinate.
    EXPECT_EQ(calcdihparm(4, 1, 2, 3), calcdihparm(3, 2, 1, 4));
    EXPECT_EQ(calcangleparm(4, 1, 2), calcangleparm(2, 1, 4));
    EXPECT_EQ(calcbondparm(1, 2), calcbondparm(2, 1));
    EXPECT_GT(calcangleparm(4, 1, 2), 0.0);
    // Lookups that succeed print nothing.
    EXPECT_EQ(io.text(), "");
    // 1 and 3 are not bonded; 4-1-3 and 4-1-2-9 are no coordinates.
    EXPECT_EQ(calcbondparm(1, 3), 0.0);
    EXPECT_EQ(calcangleparm(4, 1, 3), 0.0);
    EXPECT_EQ(calcdihparm(4, 1, 2, 9), 0.0);
    // Each failed lookup returns 0 and prints exactly one error, in call order, with no other
    // output.
    EXPECT_EQ(io.text(),
              "\n ERROR: Unable to obtain k for bond     1     3 since it is not one of current redundant internal "
              "coordinates!\n"
              "\n ERROR: Unable to obtain k for angle     4     1     3 since it is not one of current redundant "
              "internal coordinates!\n"
              "\n ERROR: Unable to obtain k for dihedral     4     1     2     9 since it is not one of current "
              "redundant internal coordinates!\n");
}

// For methods 2, 4 and 5, setting one of the four factors to 0 or 2 must multiply only that kind's
// constant by it. Every other kind must keep its reference value.
TEST(MethodsFaults, ScaleFactorsMultiplyTheirKindOnly) {
    load_molecule("ethanol");
    for (int m : {2, 4, 5}) {
        st().k_method = m;
        if (m == 4) formhessric_quiet();
        auto all = [] {
            return std::array<double, 4>{calcbondparm(1, 2), calcangleparm(4, 1, 2), calcdihparm(4, 1, 2, 3),
                                         calcimpparm(1, 4, 5, 6)};
        };
        const auto ref = all();
        for (double f : {0.0, 2.0}) {
            for (int kind = 0; kind < 4; ++kind) {
                // The order matches the array from all(): bond, angle, dihedral, improper.
                double* fac[4] = {&st().bkfac, &st().akfac, &st().dkfac, &st().ikfac};
                *fac[kind] = f;
                const auto got = all();
                *fac[kind] = 1.0;
                for (int q = 0; q < 4; ++q)
                    EXPECT_DOUBLE_EQ(got[static_cast<std::size_t>(q)],
                                     (q == kind ? f : 1.0) * ref[static_cast<std::size_t>(q)])
                        << "method " << m << " kind " << kind << " factor " << f;
            }
        }
    }
}

// Averages h(i, j) and h(j, i) so the Hessian is exactly symmetric. Method 3 must then give the
// same bond constant in either atom order, to 1e-14.
TEST(MethodsFaults, M2SeminarioBondIsSymmetricForSymmetricHessian) {
    load_molecule("benzene");
    Matrix& h = st().hess;
    for (int j = 1; j <= h.cols(); ++j)
        for (int i = 1; i < j; ++i) h(i, j) = h(j, i) = 0.5 * (h(i, j) + h(j, i));
    st().k_method = 3;
    for (const auto& b : st().bond) EXPECT_NEAR(calcbondparm(b[0], b[1]), calcbondparm(b[1], b[0]), 1e-14);
}

// Method 7 is outside the range 1 to 5 used elsewhere, and every kind of constant comes back as 0.
TEST(MethodsFaults, UnknownMethodGivesZero) {
    load_molecule("ethanol");
    st().k_method = 7;
    ConsoleIo io("");
    EXPECT_EQ(calcbondparm(1, 2), 0.0);
    EXPECT_EQ(calcangleparm(4, 1, 2), 0.0);
    EXPECT_EQ(calcdihparm(4, 1, 2, 3), 0.0);
    EXPECT_EQ(calcimpparm(1, 4, 5, 6), 0.0);
}

}  // namespace
