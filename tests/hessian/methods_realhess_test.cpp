// Bond and angle constants of real xtb Hessians: positive by every method,
// and by mSeminario within a factor of 2.5 of GAFF's.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/state.hpp"
#include "core/units.hpp"
#include "hessian/hessric.hpp"
#include "hessian/methods.hpp"
#include "tests/hessian/methods_support.hpp"

using namespace varnok;
using namespace varnok::mtest;

namespace {

// GAFF 1.4 (March 2010) bond and angle K, as listed in gaff.dat of Debian's
// openbabel 3.1.1 (/usr/share/openbabel/3.1.1/gaff.dat): energy K (x - x0)^2,
// kcal/mol/A^2 and kcal/mol/rad^2.
const std::map<std::string, double> gaff_k{
    {"c3-c3", 303.1},     {"c3-h1", 335.9},     {"c3-hc", 337.3},     {"c3-oh", 314.1},     {"ca-ca", 478.4},
    {"ca-ha", 344.3},     {"ho-oh", 369.6},     {"c3-c3-h1", 46.360}, {"c3-c3-hc", 46.370}, {"c3-c3-oh", 67.720},
    {"h1-c3-h1", 39.180}, {"h1-c3-oh", 50.970}, {"hc-c3-hc", 39.430}, {"ca-ca-ca", 67.180}, {"ca-ca-ha", 48.460},
    {"c3-oh-ho", 47.090},
};

// GAFF types of the fixture atoms, in file order.
const std::map<std::string, std::vector<std::string>> gaff_types{
    {"ethanol", {"c3", "c3", "oh", "hc", "hc", "hc", "h1", "h1", "ho"}},
    {"benzene", {"ca", "ca", "ca", "ca", "ca", "ca", "ha", "ha", "ha", "ha", "ha", "ha"}},
};

// Joins the types with "-" both forwards and reversed and tries the forward key first, so either
// order of a bond or angle finds the one stored entry: {"hc","c3"} misses "hc-c3" but finds
// "c3-hc" = 337.3, and {"oh","c3","c3"} finds "c3-c3-oh" = 67.72. It returns 0.0 when neither key
// is listed, which the callers treat as an unknown type set.
double gaff(const std::vector<std::string>& t) {
    std::string fwd, rev;
    for (std::size_t i = 0; i < t.size(); ++i) {
        fwd += (i ? "-" : "") + t[i];
        rev += (i ? "-" : "") + t[t.size() - 1 - i];
    }
    auto it = gaff_k.find(fwd);
    if (it == gaff_k.end()) it = gaff_k.find(rev);
    return it == gaff_k.end() ? 0.0 : it->second;
}

class RealHessian : public ::testing::TestWithParam<std::string> {};

TEST_P(RealHessian, BondAndAngleConstantsArePositiveForEveryMethod) {
    load_molecule(GetParam());
    for (int m = 1; m <= 5; ++m) {
        st().k_method = m;
        // Method 4 reads the Hessian in redundant internal coordinates, so formhessric has to
        // build it first; the empty-input ConsoleIo holds the console only for that call.
        if (m == 4) {
            ConsoleIo io("");
            formhessric();
        }
        for (const auto& b : st().bond) EXPECT_GT(calcbondparm(b[0], b[1]), 0.0) << "method " << m;
        for (const auto& g : st().angle) EXPECT_GT(calcangleparm(g[0], g[1], g[2]), 0.0) << "method " << m;
    }
}

TEST_P(RealHessian, MSeminarioIsWithinFactor2p5OfGaff) {
    const std::string mol = GetParam();
    load_molecule(mol);
    st().k_method = 2;
    const auto& ty = gaff_types.at(mol);
    // Atom indices in the term lists start at 1, while gaff_types is indexed from 0.
    auto type = [&](int i) { return ty[static_cast<std::size_t>(i - 1)]; };
    int checked = 0;
    for (const auto& b : st().bond) {
        const double ref = gaff({type(b[0]), type(b[1])});
        // ASSERT rather than EXPECT, because a missing GAFF entry gives ref = 0 and would make
        // both range checks meaningless.
        ASSERT_GT(ref, 0.0) << type(b[0]) << "-" << type(b[1]);
        // The Hessian gives the curvature k of (1/2) k (x - x0)^2, and GAFF's energy is K (x -
        // x0)^2, so K = k / 2 before the unit change.
        const double k = 0.5 * calcbondparm(b[0], b[1]) * units::au2kcal_A2;
        EXPECT_GT(k, ref / 2.5) << type(b[0]) << "-" << type(b[1]);
        EXPECT_LT(k, ref * 2.5) << type(b[0]) << "-" << type(b[1]);
        ++checked;
    }
    for (const auto& g : st().angle) {
        const std::vector<std::string> t{type(g[0]), type(g[1]), type(g[2])};
        const double ref = gaff(t);
        ASSERT_GT(ref, 0.0) << t[0] << "-" << t[1] << "-" << t[2];
        const double k = 0.5 * calcangleparm(g[0], g[1], g[2]) * units::au2kcal;
        EXPECT_GT(k, ref / 2.5) << t[0] << "-" << t[1] << "-" << t[2];
        EXPECT_LT(k, ref * 2.5) << t[0] << "-" << t[1] << "-" << t[2];
        ++checked;
    }
    // Shows that every bond and angle was compared and none was left out of either loop.
    EXPECT_EQ(checked, st().nbond() + st().nangle());
}

// Each name here needs an entry in gaff_types, because gaff_types.at throws for an unknown
// molecule.
INSTANTIATE_TEST_SUITE_P(Fixtures, RealHessian, ::testing::Values("ethanol", "benzene"));

}  // namespace
