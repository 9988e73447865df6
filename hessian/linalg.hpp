// Dense linear algebra on column-major matrices: the only place that calls
// LAPACK. Singular value decomposition, pseudo-inverse, a general 3x3
// eigenproblem and the plain matrix products of the internal-coordinate
// Hessian.
#pragma once
#include <array>
#include <vector>

#include "core/matrix.hpp"

namespace varnok {

// Economy SVD A = U diag(s) VT of an M x N matrix (dgesdd with jobz = 'S', and
// dgesvd with jobu = jobvt = 'S' when that does not converge):
// U is M x K, s has K values (non-negative, non-increasing), VT is K x N, with
// K = min(M, N). A is not changed. Returns LAPACK's info (0 success, < 0 an
// illegal argument, > 0 no convergence). An empty matrix gives empty results
// and 0 without calling LAPACK.
int svd_econ(const Matrix& A, Matrix& U, std::vector<double>& s, Matrix& VT);

// Singular values below or equal to this absolute cut-off are dropped.
constexpr double pinv_cutoff = 1e-10;

// Moore-Penrose pseudo-inverse of an M x N matrix into Ainv (N x M, resized):
// V diag(1/s) U^T over the singular values above pinv_cutoff. A is not changed.
// Returns info of the decomposition; on a failure the inverse is still formed
// from what LAPACK returned (the caller prints the warning).
int pseudoinverse(const Matrix& A, Matrix& Ainv);

// The same, printing " Warning: Singular value decomposition (SVD) is failed!"
// on the console when the decomposition fails.
void pseudoinverse_warn(const Matrix& A, Matrix& Ainv);

// Eigenvalues (wr + i wi) and right eigenvectors (columns of VR, 3 x 3, in
// LAPACK's layout for complex pairs) of a general 3 x 3 matrix (dgeev).
// M3x3 is not changed. Returns LAPACK's info.
int eig_general3(const Matrix& M3x3, std::array<double, 3>& wr, std::array<double, 3>& wi, Matrix& VR3x3);

// Eigenvalues (ascending) and, when wanted, eigenvectors (columns of Z) of a
// symmetric matrix (dsyev). A is not changed. Returns info.
int eig_symmetric(const Matrix& A, std::vector<double>& w, Matrix* Z = nullptr);

// Products through BLAS dgemm: A B and A^T B; and the transpose of A.
Matrix matmul(const Matrix& A, const Matrix& B);
Matrix matmul_tn(const Matrix& A, const Matrix& B);
Matrix transpose(const Matrix& A);

}  // namespace varnok
