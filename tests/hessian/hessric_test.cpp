// The Hessian in redundant internal coordinates and the bond lookup.
#include <gtest/gtest.h>

#include "core/state.hpp"
#include "hessian/bmatrix.hpp"
#include "hessian/hessric.hpp"
#include "hessian/linalg.hpp"
#include "tests/hessian/hessin_support.hpp"

namespace varnok {
namespace {

// Terms from a bond list: angles at each centre, dihedrals about each bond;
// internal coordinates bonds, angles, dihedrals.
void set_terms(const std::vector<std::array<int, 2>>& bonds) {
    State& s = st();
    const int n = s.ncenter();
    std::vector<std::vector<int>> nb(static_cast<std::size_t>(n + 1));
    for (const auto& b : bonds) {
        s.bond.push_back(b);
        nb[static_cast<std::size_t>(b[0])].push_back(b[1]);
        nb[static_cast<std::size_t>(b[1])].push_back(b[0]);
    }
    for (int c = 1; c <= n; ++c) {
        const auto& v = nb[static_cast<std::size_t>(c)];
        for (std::size_t i = 0; i < v.size(); ++i)
            for (std::size_t j = i + 1; j < v.size(); ++j) s.angle.push_back({v[i], c, v[j]});
    }
    for (const auto& b : bonds)
        for (int i : nb[static_cast<std::size_t>(b[0])])
            for (int l : nb[static_cast<std::size_t>(b[1])])
                if (i != b[1] && l != b[0] && i != l) s.dih.push_back({i, b[0], b[1], l});
    for (const auto& b : s.bond) {
        s.ricatm.push_back({b[0], b[1], 0, 0});
        s.ricnatm.push_back(2);
    }
    for (const auto& a : s.angle) {
        s.ricatm.push_back({a[0], a[1], a[2], 0});
        s.ricnatm.push_back(3);
    }
    for (const auto& d : s.dih) {
        s.ricatm.push_back(d);
        s.ricnatm.push_back(4);
    }
}

// A Cartesian Hessian B^T K B from a symmetric internal-coordinate matrix K.
Matrix cartesian_from(const Matrix& k) {
    htest::ConsoleCapture quiet;
    formb();
    const Matrix& b = st().bmat;
    return matmul_tn(b, matmul(k, b));
}

Matrix model_k(int n) {
    Matrix k(n, n);
    for (int i = 1; i <= n; ++i) {
        k(i, i) = 0.1 + 0.05 * i;
        if (i > 1) k(i, i - 1) = k(i - 1, i) = 0.01 * i;
    }
    return k;
}

const char* const note_line =
    " Forming Hessian matrix in redundant internal coordinates (RIC) from Cartesian Hessian matrix... Note that this "
    "matrix is exact only when gradients of all RICs are zero\n";

// Water has as many internal coordinates as vibrations: the transformation
// gives back exactly the K that built the Cartesian Hessian.
TEST(Formhessric, RecoversNonRedundantForceConstants) {
    htest::atoms_from_xyz("hessian/xtb/water/xtbopt.xyz");
    set_terms({{1, 2}, {1, 3}});
    ASSERT_EQ(st().nric(), 3);
    const Matrix k = model_k(3);
    st().hess = cartesian_from(k);
    st().hess_loaded = true;
    htest::ConsoleCapture cap;
    formhessric();
    const Matrix first = st().hessric;
    formhessric();
    EXPECT_EQ(cap.text(), std::string(note_line) + " Forming Wilson B matrix...\n" + note_line +
                              " Forming Wilson B matrix...\n");
    EXPECT_LT(htest::maxdiff(st().hessric, k), 1e-10);
    EXPECT_EQ(htest::maxdiff(st().hessric, first), 0.0);
}

// With redundant coordinates the result is K projected on the range of B.
TEST(Formhessric, RedundantSetGivesProjectedMatrix) {
    htest::atoms_from_xyz("hessian/xtb/ethanol/xtbopt.xyz");
    // ethanol in xtbopt.xyz order: C C O H H H H H H
    set_terms({{1, 2}, {2, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 7}, {2, 8}, {3, 9}});
    const int n = st().nric();
    ASSERT_GT(n, 3 * st().ncenter() - 6);
    const Matrix k = model_k(n);
    st().hess = cartesian_from(k);
    htest::ConsoleCapture cap;
    formhessric();
    Matrix pinv_b;
    pseudoinverse(st().bmat, pinv_b);
    const Matrix proj = matmul(st().bmat, pinv_b);
    const Matrix expect = matmul(proj, matmul(k, proj));
    EXPECT_LT(htest::maxdiff(st().hessric, expect), 1e-9);
    // And it maps back to the Cartesian Hessian.
    EXPECT_LT(htest::maxdiff(matmul_tn(st().bmat, matmul(st().hessric, st().bmat)), st().hess), 1e-9);
}

TEST(Formhessric, TwoAtomsOneCoordinate) {
    reset_state();
    AtomRec a;
    a.index = 1;
    st().a.push_back(a);
    a.x = 0.8;
    a.y = 0.6;
    a.z = 1.1;
    st().a.push_back(a);
    set_terms({{1, 2}});
    Matrix k(1, 1);
    k(1, 1) = 0.37;
    st().hess = cartesian_from(k);
    htest::ConsoleCapture cap;
    formhessric();
    ASSERT_EQ(st().bmat.rows(), 1);
    ASSERT_EQ(st().bmat.cols(), 6);
    ASSERT_EQ(st().hessric.rows(), 1);
    EXPECT_NEAR(st().hessric(1, 1), 0.37, 1e-13);
}

TEST(Formhessric, NoBondsGivesEmptyMatrix) {
    htest::atoms_from_xyz("hessian/xtb/water/xtbopt.xyz");
    st().hess = Matrix(9, 9, 1.0);
    htest::ConsoleCapture cap;
    formhessric();
    EXPECT_EQ(st().hessric.rows(), 0);
    EXPECT_EQ(st().hessric.cols(), 0);
}

TEST(Findric, BondCoordinatesOnly) {
    htest::atoms_from_xyz("hessian/xtb/water/xtbopt.xyz");
    set_terms({{1, 2}, {1, 3}});
    EXPECT_EQ(findric(1, 3), 2);
    EXPECT_EQ(findric(3, 1), 2);
    EXPECT_EQ(findric(2, 1), 1);
    EXPECT_EQ(findric(1, 1), 0);
    EXPECT_EQ(findric(2, 3), 0);   // ends of the angle, not bonded
    EXPECT_EQ(findric(1, 9), 0);
}

}  // namespace
}  // namespace varnok
