// Every method on real xtb Hessians: the constants do not depend on where the
// molecule stands, how it is turned, or how its atoms are numbered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>

#include "core/state.hpp"
#include "hessian/hessric.hpp"
#include "hessian/methods.hpp"
#include "tests/hessian/methods_support.hpp"

using namespace varnok;
using namespace varnok::mtest;

namespace {

using Term = std::vector<int>;

// Terms as lists of atom indices, taken once from the freshly loaded molecule, before any move or
// renumbering.
struct Terms {
    std::vector<Term> bonds, angles, dihs, imps;
};

// Bonds, angles and dihedrals are copied from the state, and impropers are built from the bond
// list.
Terms listed_terms() {
    const State& s = st();
    Terms t;
    for (const auto& b : s.bond) t.bonds.push_back({b[0], b[1]});
    for (const auto& g : s.angle) t.angles.push_back({g[0], g[1], g[2]});
    for (const auto& d : s.dih) t.dihs.push_back({d[0], d[1], d[2], d[3]});
    // Each atom with three or more partners against the plane of its first three.
    for (int i = 1; i <= s.ncenter(); ++i) {
        std::vector<int> nb;
        for (const auto& b : s.bond) {
            if (b[0] == i) nb.push_back(b[1]);
            if (b[1] == i) nb.push_back(b[0]);
        }
        // Atoms with fewer than three bonded partners get no improper. The partners are taken in
        // bond-list order.
        if (nb.size() >= 3) t.imps.push_back({i, nb[0], nb[1], nb[2]});
    }
    return t;
}

// perm[i - 1] is the new index of original atom i, so after renumbering the same physical term is
// requested. With the identity this gives the reference values.
std::vector<double> constants(int method, const Terms& t, const std::vector<int>& perm) {
    st().k_method = method;
    // formhessric is rerun for method 4 on every call, so its coordinates match the current
    // geometry and numbering.
    if (method == 4) {
        ConsoleIo io("");
        formhessric();
    }
    auto p = [&](int i) { return perm[static_cast<std::size_t>(i - 1)]; };
    std::vector<double> k;
    for (const auto& b : t.bonds) k.push_back(calcbondparm(p(b[0]), p(b[1])));
    for (const auto& g : t.angles) k.push_back(calcangleparm(p(g[0]), p(g[1]), p(g[2])));
    for (const auto& d : t.dihs) k.push_back(calcdihparm(p(d[0]), p(d[1]), p(d[2]), p(d[3])));
    for (const auto& d : t.imps) k.push_back(calcimpparm(p(d[0]), p(d[1]), p(d[2]), p(d[3])));
    return k;
}

void expect_same(const std::vector<double>& ref, const std::vector<double>& got, const std::string& what) {
    ASSERT_EQ(ref.size(), got.size());
    for (std::size_t n = 0; n < ref.size(); ++n) {
        ASSERT_TRUE(std::isfinite(got[n])) << what << ", term " << n;
        // The tolerance is 1e-6 of the larger magnitude plus 1e-12, so constants close to zero
        // still compare.
        EXPECT_NEAR(got[n], ref[n], 1e-6 * std::max(std::fabs(ref[n]), std::fabs(got[n])) + 1e-12)
            << what << ", term " << n;
    }
}

class Invariance : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(Invariance, RotationTranslationAndRenumbering) {
    const auto& [mol, method] = GetParam();
    load_molecule(mol);
    const Terms t = listed_terms();
    std::vector<int> id(static_cast<std::size_t>(st().ncenter()));
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<int>(i) + 1;
    const std::vector<double> ref = constants(method, t, id);

    for (unsigned seed : {1u, 7u}) {
        // Reloading before each move keeps moves from piling up, and the translation grows with
        // the seed.
        load_molecule(mol);
        move_rigidly(random_rotation(seed), {3.7 * seed, -12.5, 0.8});
        expect_same(ref, constants(method, t, id), "rotation " + std::to_string(seed));
    }

    load_molecule(mol);
    std::vector<int> perm = id;
    // The fixed seed 42 makes the shuffled numbering the same on every run.
    std::shuffle(perm.begin(), perm.end(), std::mt19937(42));
    renumber(perm);
    expect_same(ref, constants(method, t, perm), "renumbered");
}

// Two molecules times methods 1 to 5 give ten instances, named like ethanol_method3.
INSTANTIATE_TEST_SUITE_P(Fixtures, Invariance,
                         ::testing::Combine(::testing::Values("ethanol", "benzene"), ::testing::Range(1, 6)),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_method" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
