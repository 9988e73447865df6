// Singular value decomposition, pseudo-inverse and the 3x3 eigenproblem.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "hessian/linalg.hpp"
#include "tests/hessian/hessin_support.hpp"

namespace varnok {
namespace {

// Fills the matrix column by column from a Mersenne Twister seeded with seed, drawing uniform
// values in [-1, 1). The same (m, n, seed) therefore always gives the same matrix. Indices run
// from 1 to m and from 1 to n, as Matrix's operator() is used throughout.
Matrix random_matrix(int m, int n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    Matrix a(m, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= m; ++i) a(i, j) = u(g);
    return a;
}

// A rank-deficient matrix: product of m x r and r x n factors.
Matrix low_rank(int m, int n, int r, unsigned seed) {
    // The second factor uses seed + 1 so the two factors differ. The product has rank at most r:
    // low_rank(12, 9, 5, 3) is 12x9 with rank at most 5.
    return matmul(random_matrix(m, r, seed), random_matrix(r, n, seed + 1));
}

TEST(Svd, ReconstructsMatrixOfEveryShape) {
    // Tall, wide, square, single-row and single-column shapes, so the economy sizes with k =
    // min(m, n) are checked in each layout.
    for (auto [m, n] : {std::pair{7, 3}, std::pair{3, 7}, std::pair{5, 5}, std::pair{1, 6}, std::pair{6, 1}}) {
        const Matrix a = random_matrix(m, n, 11u + static_cast<unsigned>(m * n));
        Matrix u, vt;
        std::vector<double> s;
        ASSERT_EQ(svd_econ(a, u, s, vt), 0);
        const int k = std::min(m, n);
        ASSERT_EQ(u.rows(), m);
        ASSERT_EQ(u.cols(), k);
        ASSERT_EQ(vt.rows(), k);
        ASSERT_EQ(vt.cols(), n);
        // The singular values must come back in non-increasing order.
        for (int i = 1; i < k; ++i) EXPECT_GE(s[static_cast<std::size_t>(i - 1)], s[static_cast<std::size_t>(i)]);
        // Scaling column j of U by s_j makes us * vt equal U diag(s) V^T, which must rebuild a to
        // 1e-13.
        Matrix us = u;
        for (int j = 1; j <= k; ++j)
            for (int i = 1; i <= m; ++i) us(i, j) *= s[static_cast<std::size_t>(j - 1)];
        EXPECT_LT(htest::maxdiff(matmul(us, vt), a), 1e-13) << m << "x" << n;
    }
}

// A 0x6 input returns 0 with an empty s. Its pseudo-inverse takes the transposed shape 6x0 and
// holds no entries.
TEST(Svd, EmptyMatrixSkipsLapack) {
    Matrix u, vt;
    std::vector<double> s;
    EXPECT_EQ(svd_econ(Matrix(0, 6), u, s, vt), 0);
    EXPECT_TRUE(s.empty());
    Matrix p;
    EXPECT_EQ(pseudoinverse(Matrix(0, 6), p), 0);
    EXPECT_EQ(p.rows(), 6);
    EXPECT_EQ(p.cols(), 0);
}

// The four Moore-Penrose conditions, on full-rank and rank-deficient matrices.
TEST(PseudoInverse, MoorePenroseConditions) {
    const std::vector<Matrix> cases = {random_matrix(9, 4, 1), random_matrix(4, 9, 2), low_rank(12, 9, 5, 3),
                                       low_rank(6, 10, 2, 5)};
    for (const Matrix& a : cases) {
        Matrix p;
        // The pseudo-inverse of an m x n matrix is n x m.
        ASSERT_EQ(pseudoinverse(a, p), 0);
        ASSERT_EQ(p.rows(), a.cols());
        ASSERT_EQ(p.cols(), a.rows());
        const Matrix ap = matmul(a, p), pa = matmul(p, a);
        // The checks are A P A = A, P A P = P, and the symmetry of A P and of P A. The P A P check
        // uses the looser 1e-10.
        EXPECT_LT(htest::maxdiff(matmul(ap, a), a), 1e-12);
        EXPECT_LT(htest::maxdiff(matmul(pa, p), p), 1e-10);
        EXPECT_LT(htest::maxdiff(ap, transpose(ap)), 1e-12);
        EXPECT_LT(htest::maxdiff(pa, transpose(pa)), 1e-12);
    }
}

TEST(PseudoInverse, InputUnchangedBitForBit) {
    const Matrix a = low_rank(8, 5, 3, 7);
    const Matrix copy = a;
    Matrix p;
    pseudoinverse(a, p);
    // Compares the raw bytes of all 8 x 5 = 40 doubles, so any change to the input, even in the
    // last bit, fails.
    EXPECT_EQ(std::memcmp(a.data(), copy.data(), sizeof(double) * 40), 0);
}

// A singular value is dropped when it is at most 1e-10 in absolute terms. 1e-10 inverts to 0,
// while 1.01e-10 is kept and gives about 9.9e9.
TEST(PseudoInverse, AbsoluteCutoffDropsValuesUpTo1e10) {
    Matrix d(3, 2);
    d(1, 1) = 2.0;
    d(2, 2) = 1e-10;   // dropped: the cut-off is strict
    Matrix p;
    pseudoinverse(d, p);
    EXPECT_DOUBLE_EQ(p(1, 1), 0.5);
    EXPECT_EQ(p(2, 2), 0.0);
    d(2, 2) = 1.01e-10;
    pseudoinverse(d, p);
    // The tolerance is 1e-3 relative to the expected 1/1.01e-10.
    EXPECT_NEAR(p(2, 2), 1.0 / 1.01e-10, 1e-3 / 1.01e-10);

    // Relative smallness alone does not drop a value.
    Matrix big(2, 2);
    // 1e-8 is only 1e-16 of the largest value, but it lies above the absolute cut-off, so it is
    // still inverted, to 1e8.
    big(1, 1) = 1e8;
    big(2, 2) = 1e-8;
    pseudoinverse(big, p);
    EXPECT_NEAR(p(2, 2), 1e8, 1.0);

    // An all-zero 4x3 matrix gives an all-zero 3x4 pseudo-inverse.
    const Matrix zero(4, 3);
    pseudoinverse(zero, p);
    EXPECT_EQ(p.rows(), 3);
    EXPECT_EQ(p.cols(), 4);
    EXPECT_EQ(htest::maxdiff(p, Matrix(3, 4)), 0.0);
}

// For a single row b the pseudo-inverse is b^T / (b b^T). bb accumulates the squared norm, here
// 0.09 + 1.44 + 0.25 + 4 + 0 + 0.49 = 6.27.
TEST(PseudoInverse, SingleRowAndColumn) {
    Matrix b(1, 6);
    const double v[6] = {0.3, -1.2, 0.5, 2.0, 0.0, -0.7};
    double bb = 0;
    for (int j = 1; j <= 6; ++j) {
        b(1, j) = v[j - 1];
        bb += v[j - 1] * v[j - 1];
    }
    Matrix p;
    pseudoinverse(b, p);
    ASSERT_EQ(p.rows(), 6);
    ASSERT_EQ(p.cols(), 1);
    for (int j = 1; j <= 6; ++j) EXPECT_NEAR(p(j, 1), v[j - 1] / bb, 1e-15);
    // For the column b^T the result is the 1x6 row b / bb.
    pseudoinverse(transpose(b), p);
    ASSERT_EQ(p.rows(), 1);
    ASSERT_EQ(p.cols(), 6);
    for (int j = 1; j <= 6; ++j) EXPECT_NEAR(p(1, j), v[j - 1] / bb, 1e-15);
}

TEST(Eigen, GeneralThreeByThreeRightVectors) {
    Matrix m(3, 3);
    // This matrix is expected to have three real eigenvalues. Each wi must be 0, and every column
    // k of vr must satisfy M v = wr[k] v.
    const double v[3][3] = {{4, 1, 0.5}, {2, 3, 0}, {0.1, 0.2, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i + 1, j + 1) = v[i][j];
    const Matrix copy = m;
    std::array<double, 3> wr{}, wi{};
    Matrix vr;
    ASSERT_EQ(eig_general3(m, wr, wi, vr), 0);
    // The input matrix must be left unchanged by the call.
    EXPECT_EQ(htest::maxdiff(m, copy), 0.0);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(wi[static_cast<std::size_t>(k - 1)], 0.0);
        for (int i = 1; i <= 3; ++i) {
            double mv = 0;
            for (int j = 1; j <= 3; ++j) mv += m(i, j) * vr(j, k);
            EXPECT_NEAR(mv, wr[static_cast<std::size_t>(k - 1)] * vr(i, k), 1e-12);
        }
    }
    // A rotation about z has the complex pair exp(+-i theta).
    Matrix r(3, 3);
    // A rotation of 0.3 rad about z has eigenvalues 1 and cos 0.3 +- i sin 0.3, so the largest
    // |wi| is sin 0.3.
    r(1, 1) = r(2, 2) = std::cos(0.3);
    r(1, 2) = -std::sin(0.3);
    r(2, 1) = std::sin(0.3);
    r(3, 3) = 1;
    ASSERT_EQ(eig_general3(r, wr, wi, vr), 0);
    double maxwi = 0;
    for (double x : wi) maxwi = std::max(maxwi, std::fabs(x));
    EXPECT_NEAR(maxwi, std::sin(0.3), 1e-14);
}

}  // namespace
}  // namespace varnok
