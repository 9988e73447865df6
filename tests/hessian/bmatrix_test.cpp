// Wilson B matrix rows against central finite differences of the geometry
// primitives, in free space and in a cell, and the assembled matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "core/geometry.hpp"
#include "core/state.hpp"
#include "core/units.hpp"
#include "hessian/bmatrix.hpp"
#include "tests/hessian/hessin_support.hpp"
#include "tests/support/polyethylene.hpp"

namespace varnok {
namespace {

void set_positions(const std::vector<Vec3>& p) {
    reset_state();
    for (const Vec3& x : p) {
        AtomRec a;
        a.index = 6;
        a.x = x[0];
        a.y = x[1];
        a.z = x[2];
        st().a.push_back(a);
    }
}

double& coord(int atom, int k) {
    AtomRec& a = st().a[atom];
    return k == 0 ? a.x : (k == 1 ? a.y : a.z);
}

// Central difference of q (radians or Bohr) by x, y, z of atom a; q values
// that wrap (dihedrals) are unwrapped by "period".
Vec3 numeric_grad(const std::function<double()>& q, int a, double period = 0) {
    const double h = 1e-5;
    Vec3 g{};
    for (int k = 0; k < 3; ++k) {
        double& x = coord(a, k);
        const double x0 = x;
        x = x0 + h;
        const double qp = q();
        x = x0 - h;
        const double qm = q();
        x = x0;
        double d = qp - qm;
        if (period > 0) d -= period * std::round(d / period);
        g[static_cast<std::size_t>(k)] = d / (2 * h);
    }
    return g;
}

void expect_near3(const Vec3& a, const Vec3& b, double tol, const std::string& what) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[static_cast<std::size_t>(k)], b[static_cast<std::size_t>(k)], tol) << what << " component " << k;
}

// Random four-atom geometries with bond lengths 1.5-3.5 Bohr and no angle at
// the central bond near 0 or 180 degrees.
std::vector<Vec3> random_chain(std::mt19937& g) {
    std::uniform_real_distribution<double> u(-1, 1), len(1.5, 3.5);
    while (true) {
        std::vector<Vec3> p{{u(g), u(g), u(g)}};
        for (int i = 1; i < 4; ++i) {
            Vec3 d{u(g), u(g), u(g)};
            if (norm(d) < 0.2) d = Vec3{1, 0.3, -0.2};
            p.push_back(p.back() + len(g) * getunitvec(d));
        }
        const double a1 = xyz2angle(p[0], p[1], p[2]), a2 = xyz2angle(p[1], p[2], p[3]);
        if (a1 > 20 && a1 < 160 && a2 > 20 && a2 < 160) return p;
    }
}

void check_rows_against_differences(double tol) {
    const auto rad = [](double deg) { return deg * units::deg2rad; };
    for (int a = 1; a <= 4; ++a) {
        const std::string at = " atom " + std::to_string(a);
        if (a <= 2) expect_near3(bmat_bond(1, 2, a), numeric_grad([] { return atomdist(1, 2); }, a), tol, "bond" + at);
        if (a <= 3)
            expect_near3(bmat_ang(1, 2, 3, a), numeric_grad([&] { return rad(atomang(1, 2, 3)); }, a), tol,
                         "angle" + at);
        expect_near3(bmat_dih(1, 2, 3, 4, a),
                     numeric_grad([&] { return rad(atomdih(1, 2, 3, 4)); }, a, 2 * units::pi), tol, "dihedral" + at);
    }
}

TEST(BmatRows, MatchFiniteDifferencesOnRandomGeometries) {
    std::mt19937 g(20240611);
    for (int trial = 0; trial < 25; ++trial) {
        set_positions(random_chain(g));
        SCOPED_TRACE("trial " + std::to_string(trial));
        check_rows_against_differences(1e-7);
        // Other atoms get nothing; each row sums to zero over its atoms.
        const Vec3 z{0, 0, 0};
        EXPECT_EQ(bmat_bond(1, 2, 3), z);
        EXPECT_EQ(bmat_ang(1, 2, 3, 4), z);
        Vec3 sb = bmat_bond(1, 2, 1) + bmat_bond(1, 2, 2);
        Vec3 sa = bmat_ang(1, 2, 3, 1) + bmat_ang(1, 2, 3, 2) + bmat_ang(1, 2, 3, 3);
        Vec3 sd = bmat_dih(1, 2, 3, 4, 1) + bmat_dih(1, 2, 3, 4, 2) + bmat_dih(1, 2, 3, 4, 3) + bmat_dih(1, 2, 3, 4, 4);
        expect_near3(sb, z, 1e-14, "bond sum");
        expect_near3(sa, z, 1e-13, "angle sum");
        expect_near3(sd, z, 1e-12, "dihedral sum");
    }
}

// A skewed cell with the chain cut by the boundary: the rows are those of the
// unwrapped chain, and they still match differences of the periodic primitives.
TEST(BmatRows, NearestImageAcrossCellBoundary) {
    std::mt19937 g(77);
    for (int trial = 0; trial < 10; ++trial) {
        const std::vector<Vec3> chain = random_chain(g);
        const Vec3 c1{22.0, 0, 0}, c2{3.0, 23.0, 0}, c3{-2.0, 1.5, 24.0};
        // Atoms 2 and 4 moved by whole cell vectors (any two atoms stay within
        // one cell vector of each other, as atoms inside a cell are).
        std::vector<Vec3> unwrapped, wrapped;
        for (const Vec3& p : chain) unwrapped.push_back(p + Vec3{0.3, 0.2, 0.1});
        wrapped = unwrapped;
        wrapped[1] = wrapped[1] + c1 + c3;
        wrapped[3] = wrapped[3] + c2;

        set_positions(unwrapped);
        std::vector<Vec3> rows_free;
        for (int a = 1; a <= 4; ++a) {
            rows_free.push_back(bmat_bond(1, 2, a));
            rows_free.push_back(bmat_ang(1, 2, 3, a));
            rows_free.push_back(bmat_dih(1, 2, 3, 4, a));
        }
        set_positions(wrapped);
        State& s = st();
        s.ifpbc = 3;
        s.cellv1 = c1;
        s.cellv2 = c2;
        s.cellv3 = c3;
        SCOPED_TRACE("trial " + std::to_string(trial));
        for (int a = 1; a <= 4; ++a) {
            const std::size_t b = static_cast<std::size_t>(3 * (a - 1));
            expect_near3(bmat_bond(1, 2, a), rows_free[b], 1e-12, "bond");
            expect_near3(bmat_ang(1, 2, 3, a), rows_free[b + 1], 1e-12, "angle");
            expect_near3(bmat_dih(1, 2, 3, 4, a), rows_free[b + 2], 1e-10, "dihedral");
        }
        check_rows_against_differences(1e-7);
    }
}

// A cell shorter than twice a 1-3 distance: the dihedral rows and the
// dihedral values take the same chained images, so the rows still match
// differences of the values.
TEST(BmatRows, DihedralRowsMatchValuesInAShortCell) {
    std::vector<Vec3> p;
    for (const auto& x : test::pe_atoms()) p.push_back((1.0 / units::b2a) * Vec3{x[0], x[1], x[2]});
    set_positions(p);
    State& s = st();
    s.ifpbc = 3;
    s.cellv1 = {test::pe_cell / units::b2a, 0, 0};
    s.cellv2 = {0, 20 / units::b2a, 0};
    s.cellv3 = {0, 0, 20 / units::b2a};
    const auto rad = [](double deg) { return deg * units::deg2rad; };
    for (const std::array<int, 4>& d : std::vector<std::array<int, 4>>{
             {4, 1, 10, 7}, {7, 4, 1, 10}, {2, 1, 10, 7}, {6, 4, 1, 10}, {1, 4, 7, 10}}) {
        SCOPED_TRACE(std::to_string(d[0]) + "-" + std::to_string(d[1]) + "-" + std::to_string(d[2]) + "-" +
                     std::to_string(d[3]));
        for (int a : d)
            expect_near3(bmat_dih(d[0], d[1], d[2], d[3], a),
                         numeric_grad([&] { return rad(atomdih(d[0], d[1], d[2], d[3])); }, a, 2 * units::pi), 1e-5,
                         "dihedral atom " + std::to_string(a));
    }
}

TEST(BmatRows, LinearAngleBendsInFixedPlane) {
    struct Case {
        Vec3 m, o, n, ref;   // ref: the direction that fixes the plane
    };
    const std::vector<Case> cases = {
        {{2.2, 0.0, 0.0}, {0, 0, 0}, {-1.9, 0, 0}, {1, -1, 1}},
        {{1.5, -1.5, 1.5}, {0, 0, 0}, {-1, 1, -1}, {-1, 1, 1}},   // arm along (1,-1,1)
    };
    for (const Case& c : cases) {
        set_positions({c.m, c.o, c.n});
        const Vec3 u = c.m - c.o;
        const Vec3 gm = bmat_ang(1, 2, 3, 1), gn = bmat_ang(1, 2, 3, 3), go = bmat_ang(1, 2, 3, 2);
        for (double x : gm) ASSERT_TRUE(std::isfinite(x));
        EXPECT_NEAR(norm(gm), 1.0 / norm(u), 1e-12);
        EXPECT_NEAR(dot(gm, u), 0.0, 1e-12);
        // In the plane of the arm and the reference direction.
        EXPECT_NEAR(dot(gm, crossprod_raw(u, c.ref)), 0.0, 1e-12);
        expect_near3(gm + gn + go, {0, 0, 0}, 1e-13, "sum");
    }
}

TEST(BmatRows, DegenerateTermsGiveZero) {
    set_positions({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    const Vec3 z{0, 0, 0};
    EXPECT_EQ(bmat_bond(1, 2, 1), z);
    EXPECT_EQ(bmat_ang(3, 1, 2, 3), z);
    set_positions({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}});   // straight angle at atom 2
    EXPECT_EQ(bmat_dih(1, 2, 3, 4, 1), z);
}

TEST(Delta3, SignFactor) {
    EXPECT_EQ(delta3(1, 1, 2), 1);
    EXPECT_EQ(delta3(2, 1, 2), -1);
    EXPECT_EQ(delta3(3, 1, 2), 0);
    EXPECT_EQ(delta3(2, 2, 2), 1);
}

// Butane-like chain: 3 bonds, 2 angles, 1 dihedral.
void set_chain_terms(bool with_dih) {
    std::mt19937 g(5);
    set_positions(random_chain(g));
    State& s = st();
    s.bond.push_back({1, 2});
    s.bond.push_back({2, 3});
    s.bond.push_back({3, 4});
    s.angle.push_back({1, 2, 3});
    s.angle.push_back({2, 3, 4});
    if (with_dih) s.dih.push_back({1, 2, 3, 4});
}

TEST(Formb, RowsInListOrderWithZerosElsewhere) {
    set_chain_terms(true);
    htest::ConsoleCapture cap;
    formb();
    formb();   // rebuilt, not added to
    EXPECT_EQ(cap.text(), " Forming Wilson B matrix...\n Forming Wilson B matrix...\n");
    const Matrix& b = st().bmat;
    ASSERT_EQ(b.rows(), 6);
    ASSERT_EQ(b.cols(), 12);
    const auto block = [&](int row, int atom) {
        return Vec3{b(row, 3 * atom - 2), b(row, 3 * atom - 1), b(row, 3 * atom)};
    };
    const Vec3 z{0, 0, 0};
    for (int a = 1; a <= 4; ++a) {
        EXPECT_EQ(block(1, a), bmat_bond(1, 2, a));
        EXPECT_EQ(block(3, a), bmat_bond(3, 4, a));
        EXPECT_EQ(block(4, a), bmat_ang(1, 2, 3, a));
        EXPECT_EQ(block(5, a), bmat_ang(2, 3, 4, a));
        EXPECT_EQ(block(6, a), bmat_dih(1, 2, 3, 4, a));
    }
    EXPECT_EQ(block(1, 3), z);
    EXPECT_EQ(block(4, 4), z);
    for (int r = 1; r <= 6; ++r)
        for (int k = 1; k <= 3; ++k) {
            double sum = 0;
            for (int a = 1; a <= 4; ++a) sum += b(r, 3 * (a - 1) + k);
            EXPECT_NEAR(sum, 0.0, 1e-12) << "row " << r;
        }
}

TEST(Formb, WithoutDihedralsOrBonds) {
    set_chain_terms(false);
    htest::ConsoleCapture cap;
    formb();
    EXPECT_EQ(st().bmat.rows(), 5);
    st().bond.clear();
    st().angle.clear();
    formb();
    EXPECT_EQ(st().bmat.rows(), 0);
    EXPECT_EQ(st().bmat.cols(), 12);
}

}  // namespace
}  // namespace varnok
