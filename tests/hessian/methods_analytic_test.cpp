// Force constants from model Hessians H = sum k_m b_m^T b_m, against closed
// forms worked out from the method equations.
#include <gtest/gtest.h>

#include <cmath>

#include "core/state.hpp"
#include "hessian/hessric.hpp"
#include "hessian/methods.hpp"
#include "tests/hessian/methods_support.hpp"

using namespace varnok;
using namespace varnok::mtest;

namespace {

double quiet_formhessric() {
    ConsoleIo io("");
    formhessric();
    return 0;
}

Vec3 unit(const Vec3& v) { return (1.0 / norm(v)) * v; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Bent triatomic 1-2-3 (centre 2) in a general orientation, arms of unequal
// length, model constants kr1 (bond 1-2), kr2 (bond 2-3), kt (angle).
struct Triatomic : ::testing::Test {
    const double ra = 1.8, rc = 2.1, theta = 104.0 * 3.141592653589793 / 180.0;
    const double kr1 = 0.50, kr2 = 0.35, kt = 0.16;
    Vec3 ea{}, ec{}, sa{}, sc{};

    void SetUp() override {
        const Vec3 b{0.3, -0.2, 0.1};
        ea = unit({0.3, 0.9, -0.2});
        const Vec3 perp = unit(cross(cross(ea, {0.5, -0.1, 0.8}), ea));
        ec = std::cos(theta) * ea + std::sin(theta) * perp;
        set_atoms({{1, b + ra * ea}, {8, b}, {1, b + rc * ec}});
        set_bonds({{1, 2}, {2, 3}});
        set_model_hessian({{kr1, bond_row(1, 2)}, {kr2, bond_row(2, 3)}, {kt, angle_row(1, 2, 3)}});
        // Wilson s vectors of the angle at atoms 1 and 3.
        const double ct = std::cos(theta), stt = std::sin(theta);
        sa = (1.0 / (ra * stt)) * (ct * ea - ec);
        sc = (1.0 / (rc * stt)) * (ct * ec - ea);
    }
};

// -block(1,2) = kr1 e_a e_a^T + kt s_a h^T with h = s_a + s_c. Its eigenpairs:
// kr1 with e_a + alpha s_a, alpha = kt (h.e_a) / (kr1 - kt h.s_a); kt h.s_a with
// s_a; 0 with the plane normal. The same for block(3,2) with 1 and 3 swapped.
struct Eig {
    double alpha, lam2, s;   // alpha, second eigenvalue, |s|
};
Eig block_eig(double kr, double kt, const Vec3& e, const Vec3& s, const Vec3& h) {
    return {kt * dot(h, e) / (kr - kt * dot(h, s)), kt * dot(h, s), norm(s)};
}

TEST_F(Triatomic, SeminarioBondAndAngleMatchClosedForms) {
    const Vec3 h = sa + sc;
    const Eig e1 = block_eig(kr1, kt, ea, sa, h), e3 = block_eig(kr2, kt, ec, sc, h);
    // Bond: only the first eigenvector has a component along e_a.
    const double kbond = kr1 / std::sqrt(1 + e1.alpha * e1.alpha * e1.s * e1.s);
    // Angle: KA = kr1 |alpha| |s_a| / sqrt(1 + alpha^2 |s_a|^2) + kt h.s_a, A = Ra^2 KA.
    auto kend = [&](const Eig& e, double kr) {
        return kr * std::fabs(e.alpha) * e.s / std::sqrt(1 + e.alpha * e.alpha * e.s * e.s) + e.lam2;
    };
    const double a = ra * ra * kend(e1, kr1), c = rc * rc * kend(e3, kr2);
    const double kang = 1.0 / (1.0 / a + 1.0 / c);
    for (int m : {1, 2}) {   // two neighbours at the centre: mSeminario has no correction
        st().k_method = m;
        EXPECT_NEAR(calcbondparm(1, 2), kbond, 1e-12 * kbond) << "method " << m;
        EXPECT_NEAR(calcangleparm(1, 2, 3), kang, 1e-12 * kang) << "method " << m;
    }
}

TEST_F(Triatomic, M2SeminarioMatchesClosedForms) {
    st().k_method = 3;
    // Bond: e_a^T(-M)e_a = kr1, since e_a.s_a = 0.
    EXPECT_NEAR(calcbondparm(1, 2), kr1, 1e-13);
    EXPECT_NEAR(calcbondparm(2, 3), kr2, 1e-13);
    // Angle: KA = kt h.s_a, so A = kt (1 - Ra cos(t) / Rc), C = kt (1 - Rc cos(t) / Ra).
    const double a = kt * (1 - ra * std::cos(theta) / rc), c = kt * (1 - rc * std::cos(theta) / ra);
    EXPECT_NEAR(calcangleparm(1, 2, 3), 1.0 / (1.0 / a + 1.0 / c), 1e-13);
}

TEST_F(Triatomic, ItlhMatchesClosedForms) {
    st().k_method = 5;
    // Bond: p = b/2; k = kr1 + kt (b.s)^2/4 + kr2 (b1.b2)^2/4 with b.s = -sin(t)/Rc, b1.b2 = -+cos(t).
    const double st2 = std::sin(theta) * std::sin(theta), ct2 = std::cos(theta) * std::cos(theta);
    EXPECT_NEAR(calcbondparm(1, 2), kr1 + kt * st2 / (4 * rc * rc) + kr2 * ct2 / 4, 1e-12);
    // Angle: p = s/|s|^2; k = kt + (kr1 sin^2/Rc^2 + kr2 sin^2/Ra^2) / |s|^4.
    const Vec3 h = sa + sc;
    const double s2 = dot(sa, sa) + dot(h, h) + dot(sc, sc);
    EXPECT_NEAR(calcangleparm(1, 2, 3), kt + (kr1 * st2 / (rc * rc) + kr2 * st2 / (ra * ra)) / (s2 * s2), 1e-12);
}

TEST_F(Triatomic, DrihReturnsModelConstants) {
    st().k_method = 4;
    quiet_formhessric();
    EXPECT_NEAR(calcbondparm(1, 2), kr1, 1e-10);
    EXPECT_NEAR(calcbondparm(3, 2), kr2, 1e-10);
    EXPECT_NEAR(calcangleparm(3, 2, 1), kt, 1e-10);
}

TEST(MethodsAnalytic, DiatomicGivesKForEveryMethod) {
    set_atoms({{6, {0.4, -1.1, 0.7}}, {8, {1.3, 0.6, 1.9}}});
    set_bonds({{1, 2}});
    set_model_hessian({{0.73, bond_row(1, 2)}});
    for (int m = 1; m <= 5; ++m) {
        st().k_method = m;
        if (m == 4) quiet_formhessric();
        EXPECT_NEAR(calcbondparm(1, 2), 0.73, 1e-12) << "method " << m;
        EXPECT_NEAR(calcbondparm(2, 1), 0.73, 1e-12) << "method " << m;
    }
}

// H2O2: three bonds, two angles and one dihedral are exactly 3N - 6
// coordinates, so B has full row rank and pinv(B^T) B^T K B pinv(B) = K.
TEST(MethodsAnalytic, DrihFullRankMoleculeReturnsModelConstants) {
    set_atoms({{1, {1.6, 1.2, 0.3}}, {8, {1.4, -0.1, -0.2}}, {8, {-1.4, 0.1, 0.2}}, {1, {-1.5, -0.3, 1.9}}});
    set_bonds({{1, 2}, {2, 3}, {3, 4}});
    ASSERT_EQ(st().nric(), 6);
    set_model_hessian({{0.52, bond_row(1, 2)},
                       {0.31, bond_row(2, 3)},
                       {0.55, bond_row(3, 4)},
                       {0.17, angle_row(1, 2, 3)},
                       {0.19, angle_row(2, 3, 4)},
                       {0.013, dih_row(1, 2, 3, 4)}});
    st().k_method = 4;
    quiet_formhessric();
    EXPECT_NEAR(calcbondparm(1, 2), 0.52, 1e-8);
    EXPECT_NEAR(calcbondparm(3, 2), 0.31, 1e-8);
    EXPECT_NEAR(calcbondparm(3, 4), 0.55, 1e-8);
    EXPECT_NEAR(calcangleparm(1, 2, 3), 0.17, 1e-8);
    EXPECT_NEAR(calcangleparm(4, 3, 2), 0.19, 1e-8);
    EXPECT_NEAR(calcdihparm(1, 2, 3, 4), 0.013, 1e-8);
    EXPECT_NEAR(calcdihparm(4, 3, 2, 1), 0.013, 1e-8);
}

// The mSeminario factor is the mean square cosine between the angle's
// in-plane direction and those of the other listed angles on the same bond:
// 1 around a planar centre (k halves), cos^2(120) = 1/4 around a tetrahedral
// one (k divided by 1.25), whatever the Hessian.
TEST(MethodsAnalytic, MSeminarioCorrectionPlanarAndTetrahedralCentres) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, Vec3>> atoms;
        double ratio;
    };
    const double t = 1.0 / std::sqrt(3.0) * 2.05;
    const std::vector<Case> cases{
        {"planar", {{6, {0, 0, 0}}, {8, {2.3, 0, 0}}, {1, {-1.1, 1.8, 0}}, {1, {-1.0, -1.9, 0}}}, 2.0},
        {"tetrahedral", {{6, {0, 0, 0}}, {1, {t, t, t}}, {1, {t, -t, -t}}, {1, {-t, t, -t}}, {1, {-t, -t, t}}}, 1.25},
    };
    for (const auto& c : cases) {
        set_atoms(c.atoms);
        std::vector<std::array<int, 2>> bonds;
        std::vector<std::pair<double, Row>> terms;
        for (int i = 2; i <= st().ncenter(); ++i) {
            bonds.push_back({1, i});
            terms.push_back({0.4 + 0.05 * i, bond_row(1, i)});
        }
        set_bonds(bonds);
        for (const auto& g : st().angle) terms.push_back({0.15 + 0.01 * g[0] + 0.02 * g[2], angle_row(g[0], g[1], g[2])});
        set_model_hessian(terms);
        for (const auto& g : st().angle) {
            st().k_method = 1;
            const double ksem = calcangleparm(g[0], g[1], g[2]);
            st().k_method = 2;
            EXPECT_NEAR(calcangleparm(g[0], g[1], g[2]), ksem / c.ratio, 1e-12 * ksem) << c.name;
        }
    }
}

// Typed angle a-b-c that is not listed: a-b carries two listed angles whose
// planes are perpendicular to a-b-c, c carries none. Counting only the listed
// angles the factors are 0 and 0 (the own-angle subtraction would make the
// first -1), so mSeminario equals Seminario; adding the angle to the list
// changes nothing.
TEST(MethodsAnalytic, MSeminarioTypedAngleNotInListCountsOnlyListedAngles) {
    // b = 1 at the origin, a = 2 on +z; t1 = 3, t2 = 4 in the xz plane; c = 5 in the yz plane.
    set_atoms({{6, {0, 0, 0}}, {1, {0, 0, 2.0}}, {1, {1.9, 0, -0.7}}, {1, {-1.9, 0, -0.7}}, {8, {0, 2.2, -0.6}}});
    set_bonds({{1, 2}, {1, 3}, {1, 4}});
    ASSERT_EQ(st().nangle(), 3);
    set_model_hessian({{0.5, bond_row(1, 2)},
                       {0.45, bond_row(1, 3)},
                       {0.4, bond_row(1, 4)},
                       {0.3, bond_row(1, 5)},
                       {0.12, angle_row(2, 1, 5)},
                       {0.14, angle_row(2, 1, 3)}});
    st().k_method = 1;
    const double ksem = calcangleparm(2, 1, 5);
    st().k_method = 2;
    const double kmsem = calcangleparm(2, 1, 5);
    EXPECT_GT(ksem, 0.0);
    EXPECT_NEAR(kmsem, ksem, 1e-12 * ksem);
    st().angle.push_back({2, 1, 5});
    EXPECT_NEAR(calcangleparm(2, 1, 5), kmsem, 1e-12 * ksem);
}

TEST(MethodsAnalytic, M2SeminarioImproperOfPlanarCentreIsHeightConstant) {
    // C (1) against the plane O-H-H (2, 3, 4); model: bonds, angles and the
    // height of 1 above the plane. In-plane terms project to 0 on the normal,
    // and the height rows at 2..4 sum to minus the one at 1, so k = kh.
    set_atoms({{6, {0.1, 0.2, 0.0}}, {8, {2.4, 0.3, 0.0}}, {1, {-1.0, 2.0, 0.0}}, {1, {-0.9, -1.7, 0.0}}});
    set_bonds({{1, 2}, {1, 3}, {1, 4}});
    std::vector<std::pair<double, Row>> terms{{0.6, bond_row(1, 2)}, {0.35, bond_row(1, 3)}, {0.36, bond_row(1, 4)}};
    for (const auto& g : st().angle) terms.push_back({0.14, angle_row(g[0], g[1], g[2])});
    const double kh = 0.042;
    terms.push_back({kh, numeric_row([] {
                         const Vec3 n = unit(cross(atompos(3) - atompos(2), atompos(4) - atompos(3)));
                         return dot(n, atompos(1) - atompos(2));
                     })});
    set_model_hessian(terms);
    st().k_method = 3;
    EXPECT_NEAR(calcimpparm(1, 2, 3, 4), kh, 1e-8);
    for (int m : {4, 5}) {
        st().k_method = m;
        EXPECT_EQ(calcimpparm(1, 2, 3, 4), 0.0) << "method " << m;
    }
}

TEST(MethodsAnalytic, StraightAngleIsFiniteAndCentreIsRestored) {
    set_atoms({{1, {-2.0, 0.1, 0.3}}, {6, {0.0, 0.1, 0.3}}, {8, {2.2, 0.1, 0.3}}});
    set_bonds({{1, 2}, {2, 3}});
    set_model_hessian({{0.5, bond_row(1, 2)}, {0.4, bond_row(2, 3)}, {0.2, bond_row(1, 3)}});
    const AtomRec before = st().a[2];
    for (int m : {1, 2, 3, 5}) {
        st().k_method = m;
        const double k = calcangleparm(1, 2, 3);
        EXPECT_TRUE(std::isfinite(k)) << "method " << m;
        EXPECT_EQ(st().a[2].x, before.x);
        EXPECT_EQ(st().a[2].y, before.y);
        EXPECT_EQ(st().a[2].z, before.z);
    }
    Vec3 pa{}, pc{};
    getpapc(1, 2, 3, pa, pc);
    EXPECT_NEAR(norm(pa), 1.0, 1e-12);
    EXPECT_NEAR(norm(pc), 1.0, 1e-12);
}

TEST(MethodsAnalytic, DiaggematLeavesDiagonalOfEigenvalues) {
    Matrix a(3, 3);
    a(1, 1) = 2; a(1, 2) = 1; a(2, 1) = 1; a(2, 2) = 3; a(3, 3) = -1; a(1, 3) = 0.5;
    Matrix v;
    std::array<double, 3> w{};
    ASSERT_EQ(diaggemat(a, v, w), 0);
    double tr = 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(a(i, j), i == j ? w[static_cast<std::size_t>(i - 1)] : 0.0);
    for (double x : w) tr += x;
    EXPECT_NEAR(tr, 4.0, 1e-12);
}

}  // namespace
