/*
 * Tests the geometry helpers against a shared global State. set_atoms clears the state and loads
 * atom positions, and set_cell then builds the cell vectors and turns on periodicity, so each test
 * calls set_atoms before set_cell. Atom arguments to atomdist, atomang, atomdih and getbondvec are
 * 1-based: atomdist(1, 3) measures st().a[0] to st().a[2]. The cases cover plain values, the
 * dihedral sign, nearest images through cell faces and their tie order, degenerate angles and
 * cross products, plane projection, and building or refusing a cell from lengths and angles.
 */
#include "core/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/errors.hpp"
#include "core/state.hpp"
#include "core/units.hpp"
#include "tests/support/polyethylene.hpp"

namespace varnok {
namespace {

// Starts from reset_state, so atoms, and whatever else reset_state clears, from an earlier test do
// not leak into this one; only the coordinates of each AtomRec are set.
void set_atoms(const std::vector<Vec3>& pos) {
    reset_state();
    for (const auto& p : pos) {
        AtomRec r;
        r.x = p[0];
        r.y = p[1];
        r.z = p[2];
        st().a.push_back(r);
    }
}

// Angles are given in degrees; abc2cellv turns the lengths and angles into cellv1..3 and leaves
// the angles in radians (see the hexagonal test). The string names the cell in the InputError it
// throws for angles that form no cell. ifpbc = 3 is set only after the vectors exist.
void set_cell(double a, double b, double c, double al, double be, double ga) {
    State& s = st();
    s.asize = a;
    s.bsize = b;
    s.csize = c;
    s.alpha = al;
    s.beta = be;
    s.gamma = ga;
    abc2cellv("the test cell");
    s.ifpbc = 3;
}

TEST(Geometry, PlainValuesWithoutCell) {
    set_atoms({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {0, 1, 0}});
    // Atoms 1 and 3 are (0,0,0) and (1,1,0), so the distance is sqrt(2).
    EXPECT_DOUBLE_EQ(atomdist(1, 3), std::sqrt(2.0));
    EXPECT_NEAR(atomang(1, 2, 3), 90.0, 1e-12);
    EXPECT_NEAR(atomdih(1, 2, 3, 4), 180.0, 1e-12);   // planar trans
    EXPECT_NEAR(atomdih(1, 2, 3, 5), 0.0, 1e-12);     // planar cis
    Vec3 v = getbondvec(1, 3);
    EXPECT_EQ(v, (Vec3{1, 1, 0}));
}

// Seen along the bond 2->3 (the +z axis), atom 1 lies along +x; atom 4 along +y gives +90 and
// along -y gives -90, which fixes the sign convention.
TEST(Geometry, DihedralSign) {
    set_atoms({{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}});
    EXPECT_NEAR(atomdih(1, 2, 3, 4), 90.0, 1e-12);
    set_atoms({{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, -1, 1}});
    EXPECT_NEAR(atomdih(1, 2, 3, 4), -90.0, 1e-12);
}

TEST(Geometry, NearestImageThroughTheBoundary) {
    set_atoms({{0, 0, 0}, {6, 0, 0}, {16, 0, 0}});
    set_cell(10, 10, 10, 90, 90, 90);
    EXPECT_NEAR(atomdist(1, 2), 4.0, 1e-12);   // 0.6 cell apart is 0.4 through the face
    EXPECT_NEAR(atomdist(1, 3), 6.0, 1e-12);   // 1.6 cells: only one cell is searched each way
}

// Difference of two dihedrals in degrees, -180 to 180 (so 180 and -180 agree).
double dihdiff(double a, double b) { return std::remainder(a - b, 360.0); }

// Scales a coordinate triple by 1/units::b2a, the same scaling applied to the cell lengths, so
// atoms and cell share units.
Vec3 bohr(const std::array<double, 3>& x) { return (1.0 / units::b2a) * Vec3{x[0], x[1], x[2]}; }

// test::pe_cell is the only short cell length, so the chain bond C10-C1 crosses the x faces. Each
// dihedral and its reverse must match the trans values within 5e-4 degrees, compared through
// dihdiff so 180 and -180 agree.
TEST(Geometry, DihedralImagesChainedInAShortCell) {
    std::vector<Vec3> p;
    for (const auto& x : test::pe_atoms()) p.push_back(bohr(x));
    set_atoms(p);
    set_cell(test::pe_cell / units::b2a, 20 / units::b2a, 20 / units::b2a, 90, 90, 90);
    struct Case {
        std::array<int, 4> d;
        double deg;   // the trans chain: C-C-C-C 180, H-C-C-C -+59.630
    };
    const std::vector<Case> cases = {
        // about the bond C10-C1 through the face, and C-C-C-C with C10 at an end:
        // the images nearest the second atom are not the bonded ones
        {{4, 1, 10, 7}, 180.0},
        {{7, 4, 1, 10}, 180.0},
        {{2, 1, 10, 7}, -59.630},
        {{3, 1, 10, 7}, 59.630},
        {{5, 4, 1, 10}, 59.630},
        {{6, 4, 1, 10}, -59.630},
        // inside the cell
        {{1, 4, 7, 10}, 180.0},
        {{2, 1, 4, 7}, 59.630},
        {{3, 1, 4, 7}, -59.630},
        {{1, 4, 7, 8}, -59.636},
        {{2, 1, 4, 6}, 180.0},
        {{8, 7, 10, 12}, 180.0},
    };
    for (const auto& c : cases) {
        const auto& d = c.d;
        EXPECT_NEAR(dihdiff(atomdih(d[0], d[1], d[2], d[3]), c.deg), 0.0, 5e-4)
            << d[0] << "-" << d[1] << "-" << d[2] << "-" << d[3] << ": " << atomdih(d[0], d[1], d[2], d[3]);
        // the reversed dihedral is the same angle
        EXPECT_NEAR(dihdiff(atomdih(d[3], d[2], d[1], d[0]), c.deg), 0.0, 5e-4) << d[0] << "-" << d[3] << " reversed";
    }
}

TEST(Geometry, DihedralsInALargeCellAreThoseOfTheFreeMolecule) {
    // The chain without its closing bond, free and then cut by a face of a
    // skewed 30 Angstrom cell (C1, H2, H3 moved by one cell vector).
    std::vector<Vec3> p;
    // Every x is shifted by -1.0 before scaling, and the same shifted positions serve both the
    // free and the periodic measurement.
    for (const auto& x : test::pe_atoms()) p.push_back(bohr({x[0] - 1.0, x[1], x[2]}));
    const std::vector<std::array<int, 4>> dihs = {{1, 4, 7, 10}, {2, 1, 4, 7}, {3, 1, 4, 5},  {4, 7, 10, 11},
                                                  {5, 4, 7, 8},  {1, 4, 7, 9}, {12, 10, 7, 4}, {6, 4, 1, 2}};
    set_atoms(p);
    std::vector<double> free;
    // The free dihedrals are measured before set_cell turns on periodicity, so no images are
    // involved.
    for (const auto& d : dihs) free.push_back(atomdih(d[0], d[1], d[2], d[3]));
    // Skewed angles (80, 95, 100) make the cell vectors non-orthogonal, so a plain per-axis wrap
    // would give wrong images.
    set_cell(30 / units::b2a, 30 / units::b2a, 30 / units::b2a, 80, 95, 100);
    // Indexes st().a directly (0-based) and adds cellv1 + cellv3 to three records; the vectors are
    // read after set_cell has built them.
    for (int i : {1, 2, 3}) {
        AtomRec& a = st().a[i];
        a.x += st().cellv1[0] + st().cellv3[0];
        a.y += st().cellv1[1] + st().cellv3[1];
        a.z += st().cellv1[2] + st().cellv3[2];
    }
    // Moving atoms by a lattice vector must not change any dihedral, hence the 1e-9 tolerance
    // against the free values.
    for (std::size_t n = 0; n < dihs.size(); ++n) {
        const auto& d = dihs[n];
        EXPECT_NEAR(dihdiff(atomdih(d[0], d[1], d[2], d[3]), free[n]), 0.0, 1e-9) << d[0] << "-" << d[1] << "-" << d[2] << "-" << d[3];
    }
}

TEST(Geometry, TiesTakeTheFirstCandidateInSearchOrder) {
    set_atoms({});
    st().cellv1 = {10, 0, 0};   // exact vectors, so that the distances tie exactly
    st().cellv2 = {0, 10, 0};
    st().cellv3 = {0, 0, 10};
    st().ifpbc = 3;
    // (5,0,0) is exactly half a cell from the origin, so its images at x = -5 and x = 5 tie at
    // distance 5.
    Vec3 img = nearest_mirror({0, 0, 0}, {5, 0, 0});
    EXPECT_EQ(img, (Vec3{-5, 0, 0}));   // u = -1 comes before u = 0
    // All eight images (+-5, +-5, +-5) tie; getting (-5,-5,-5) shows the search starts at -1 along
    // each of the three cell vectors.
    img = nearest_mirror({0, 0, 0}, {5, 5, 5});
    EXPECT_EQ(img, (Vec3{-5, -5, -5}));
}

TEST(Geometry, AnglesAtCollinearPointsAreDefined) {
    EXPECT_DOUBLE_EQ(xyz2angle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), 180.0);
    // These points lie on one line but are not exact in binary, so rounding can push the cosine
    // just past -1; the result must still be exactly 180.
    EXPECT_DOUBLE_EQ(xyz2angle({0.1, 0.2, 0.3}, {0.2, 0.4, 0.6}, {0.3, 0.6, 0.9}), 180.0);
    EXPECT_NEAR(vecang({1, 0, 0}, {0, 3, 0}), 90.0, 1e-12);
}

TEST(Geometry, CrossprodReplacesParallelPartner) {
    // Two parallel vectors give a nonzero perpendicular here, not the zero vector.
    EXPECT_EQ(crossprod({1, 0, 0}, {2, 0, 0}), (Vec3{0, -1, -1}));
    EXPECT_EQ(crossprod({1, 0, 0}, {0, 1, 0}), (Vec3{0, 0, 1}));
    // a parallel to (1,-1,1): the second replacement (-1,1,1) is used
    EXPECT_EQ(crossprod({1, -1, 1}, {-2, 2, -2}), crossprod_raw({1, -1, 1}, {-1, 1, 1}));
    // test_vec_parallel returns 2 for opposite directions, 1 for the same direction and 0 when the
    // vectors are not parallel.
    EXPECT_EQ(test_vec_parallel({1, 0, 0}, {-3, 0, 0}), 2);
    EXPECT_EQ(test_vec_parallel({1, 0, 0}, {3, 0, 0}), 1);
    EXPECT_EQ(test_vec_parallel({1, 0, 0}, {1, 1, 0}), 0);
}

TEST(Geometry, PlaneProjection) {
    // The plane through (0,0,0), (1,0,0) and (0,1,0) is z = 0, so projection keeps x and y and
    // zeroes z. The distance is 2.5, unsigned, although the point lies below the plane.
    Vec3 q = pointprjple({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.4, -2.5});
    EXPECT_NEAR(q[2], 0.0, 1e-14);
    EXPECT_NEAR(q[0], 0.3, 1e-14);
    EXPECT_NEAR(potpledis({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.4, -2.5}), 2.5, 1e-14);
}

TEST(Geometry, CellVectorsFromLengthsAndAngles) {
    set_atoms({});
    // With alpha = beta = 90 and gamma = 120, cellv2 = 10*(cos 120, sin 120, 0) = (-5, 8.660...,
    // 0) and cellv3 points along z with length 12.
    set_cell(10, 10, 12, 90, 90, 120);   // hexagonal
    const State& s = st();
    EXPECT_NEAR(s.cellv2[0], -5.0, 1e-12);
    EXPECT_NEAR(s.cellv2[1], 10 * std::sqrt(3.0) / 2, 1e-12);
    EXPECT_NEAR(s.cellv3[2], 12.0, 1e-12);
    EXPECT_NEAR(s.gamma, 120.0 / 180.0 * 3.141592653589793, 1e-15);   // radians after the call
    EXPECT_NEAR(vecang(s.cellv1, s.cellv2), 120.0, 1e-10);
}

TEST(Geometry, AnglesThatFormNoCellAreRefused) {
    set_atoms({});
    // Angles of 0 and 180 make two cell vectors parallel. In {10, 150, 90}, beta = 150 exceeds
    // alpha + gamma = 100, so no three vectors have these angles.
    for (auto ang : std::vector<std::array<double, 3>>{{90, 90, 0}, {90, 90, 180}, {10, 150, 90}}) {
        State& s = st();
        s.asize = s.bsize = s.csize = 10;
        s.alpha = ang[0];
        s.beta = ang[1];
        s.gamma = ang[2];
        EXPECT_THROW(abc2cellv("the test cell"), InputError);
    }
}

}  // namespace
}  // namespace varnok
