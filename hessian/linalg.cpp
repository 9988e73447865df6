/*
 * Wraps LAPACK and BLAS Fortran routines for SVD, pseudo-inverse, eigenproblems and products on
 * column-major Matrix objects. Each LAPACK driver is called twice: first with lwork = -1, which
 * returns the optimal workspace size in the first work element, then with a buffer of that size.
 * The trailing size_t arguments are the hidden lengths of the character arguments, each passed as
 * 1. Inputs are copied before every call, because the routines overwrite their array arguments.
 */
#include "hessian/linalg.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/console.hpp"

extern "C" {
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork, int* info,
             std::size_t, std::size_t);
void dgesdd_(const char* jobz, const int* m, const int* n, double* a, const int* lda, double* s, double* u,
             const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork, int* iwork, int* info,
             std::size_t);
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr, double* wi,
            double* vl, const int* ldvl, double* vr, const int* ldvr, double* work, const int* lwork, int* info,
            std::size_t, std::size_t);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
            const int* lwork, int* info, std::size_t, std::size_t);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t, std::size_t);
}

namespace varnok {

namespace {

// LAPACK reports the workspace size as a double, so it is rounded here and kept at 1 or more.
int lwork_of(double w) { return std::max(1, static_cast<int>(std::lround(w))); }

// C = op(A) op(B), op chosen by 'N' or 'T'.
void gemm(char ta, char tb, const Matrix& A, const Matrix& B, Matrix& C) {
    // Dimensions of op(A) op(B): matmul_tn with A and B both 3N x n gives m = n, k = 3N, n = n.
    const int m = ta == 'N' ? A.rows() : A.cols();
    const int k = ta == 'N' ? A.cols() : A.rows();
    const int n = tb == 'N' ? B.cols() : B.rows();
    C = Matrix(m, n);
    // With an empty dimension the zero-sized result is returned without calling dgemm.
    if (m == 0 || n == 0 || k == 0) return;
    const double one = 1.0, zero = 0.0;
    // The leading dimensions are those of the stored, untransposed matrices, kept at 1 or more as
    // BLAS requires.
    const int lda = std::max(1, A.rows()), ldb = std::max(1, B.rows()), ldc = std::max(1, m);
    dgemm_(&ta, &tb, &m, &n, &k, &one, A.data(), &lda, B.data(), &ldb, &zero, C.data(), &ldc, 1, 1);
}

}  // namespace

namespace {

// dgesdd: divide and conquer, several times faster than dgesvd on large B
// matrices (about 20 s against 2 min for 6000 x 3000) with the same result up
// to rounding.
int svd_dc(Matrix& a, Matrix& U, std::vector<double>& s, Matrix& VT) {
    const int m = a.rows(), n = a.cols(), k = std::min(m, n);
    const char job = 'S';
    // With job 'S', U is m x k and VT is k x n, so ldvt is k.
    const int lda = m, ldu = m, ldvt = k;
    // Integer workspace of 8*min(m, n), the size dgesdd requires.
    std::vector<int> iwork(static_cast<std::size_t>(8) * static_cast<std::size_t>(k));
    int info = 0, lwork = -1;
    double wq = 0;
    dgesdd_(&job, &m, &n, a.data(), &lda, s.data(), U.data(), &ldu, VT.data(), &ldvt, &wq, &lwork, iwork.data(), &info,
            1);
    // If the workspace query fails, its info is returned before any allocation.
    if (info != 0) return info;
    lwork = lwork_of(wq);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dgesdd_(&job, &m, &n, a.data(), &lda, s.data(), U.data(), &ldu, VT.data(), &ldvt, work.data(), &lwork,
            iwork.data(), &info, 1);
    return info;
}

// dgesvd: QR iteration, the fallback when divide and conquer does not converge.
int svd_qr(Matrix& a, Matrix& U, std::vector<double>& s, Matrix& VT) {
    const int m = a.rows(), n = a.cols(), k = std::min(m, n);
    const char job = 'S';
    const int lda = m, ldu = m, ldvt = k;
    int info = 0, lwork = -1;
    double wq = 0;
    dgesvd_(&job, &job, &m, &n, a.data(), &lda, s.data(), U.data(), &ldu, VT.data(), &ldvt, &wq, &lwork, &info, 1,
            1);
    if (info != 0) return info;
    lwork = lwork_of(wq);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dgesvd_(&job, &job, &m, &n, a.data(), &lda, s.data(), U.data(), &ldu, VT.data(), &ldvt, work.data(), &lwork,
            &info, 1, 1);
    return info;
}

}  // namespace

int svd_econ(const Matrix& A, Matrix& U, std::vector<double>& s, Matrix& VT) {
    const int m = A.rows(), n = A.cols(), k = std::min(m, n);
    U = Matrix(m, k);
    VT = Matrix(k, n);
    s.assign(static_cast<std::size_t>(k), 0.0);
    if (k == 0) return 0;
    Matrix work_a = A;   // the drivers destroy their input
    const int info = svd_dc(work_a, U, s, VT);
    // Success (0) and illegal arguments (< 0) return as they are. Only non-convergence (> 0) falls
    // back to QR iteration, on a fresh copy, because dgesdd has destroyed work_a.
    if (info <= 0) return info;
    work_a = A;
    return svd_qr(work_a, U, s, VT);
}

int pseudoinverse(const Matrix& A, Matrix& Ainv) {
    Matrix U, VT;
    std::vector<double> s;
    const int info = svd_econ(A, U, s, VT);
    const int k = static_cast<int>(s.size());
    // Scale row j of VT by 1/s_j (0 for dropped values), then Ainv = VT^T U^T.
    for (int j = 1; j <= k; ++j) {
        const double sj = s[static_cast<std::size_t>(j - 1)];
        // Singular values with magnitude at or below 1e-10 get a factor of 0. For s = (3, 1e-12),
        // row 1 of VT is scaled by 1/3 and row 2 is zeroed.
        const double f = std::fabs(sj) > pinv_cutoff ? 1.0 / sj : 0.0;
        for (int c = 1; c <= VT.cols(); ++c) VT(j, c) *= f;
    }
    // An empty input gives a zero N x M result.
    if (k == 0) {
        Ainv = Matrix(A.cols(), A.rows());
        return info;
    }
    // VT^T U^T, that is V diag(1/s) U^T, which is N x M.
    gemm('T', 'T', VT, U, Ainv);
    return info;
}

void pseudoinverse_warn(const Matrix& A, Matrix& Ainv) {
    if (pseudoinverse(A, Ainv) != 0) say(" Warning: Singular value decomposition (SVD) is failed!");
}

int eig_general3(const Matrix& M3x3, std::array<double, 3>& wr, std::array<double, 3>& wi, Matrix& VR3x3) {
    Matrix a = M3x3;
    VR3x3 = Matrix(3, 3);
    const char jobvl = 'N', jobvr = 'V';
    // ldvl is 1 because left eigenvectors are not computed. The fixed 64-element workspace is
    // above the 4N = 12 that dgeev needs with right eigenvectors.
    const int n = 3, ld = 3, ldvl = 1;
    double vl[1] = {0};
    double work[64];
    const int lwork = 64;
    int info = 0;
    dgeev_(&jobvl, &jobvr, &n, a.data(), &ld, wr.data(), wi.data(), vl, &ldvl, VR3x3.data(), &ld, work, &lwork,
           &info, 1, 1);
    return info;
}

int eig_symmetric(const Matrix& A, std::vector<double>& w, Matrix* Z) {
    const int n = A.rows();
    w.assign(static_cast<std::size_t>(n), 0.0);
    if (n == 0) return 0;
    Matrix a = A;
    // Only the lower triangle of A is read.
    const char jobz = Z ? 'V' : 'N', uplo = 'L';
    int info = 0, lwork = -1;
    double wq = 0;
    dsyev_(&jobz, &uplo, &n, a.data(), &n, w.data(), &wq, &lwork, &info, 1, 1);
    if (info != 0) return info;
    lwork = lwork_of(wq);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dsyev_(&jobz, &uplo, &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
    // With jobz 'V', dsyev leaves the eigenvectors in a, so a is moved into Z.
    if (Z) *Z = std::move(a);
    return info;
}

Matrix matmul(const Matrix& A, const Matrix& B) {
    Matrix C;
    gemm('N', 'N', A, B, C);
    return C;
}

Matrix matmul_tn(const Matrix& A, const Matrix& B) {
    Matrix C;
    gemm('T', 'N', A, B, C);
    return C;
}

Matrix transpose(const Matrix& A) {
    Matrix T(A.cols(), A.rows());
    for (int j = 1; j <= A.cols(); ++j)
        for (int i = 1; i <= A.rows(); ++i) T(j, i) = A(i, j);
    return T;
}

}  // namespace varnok
