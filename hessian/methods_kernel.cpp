// The Seminario-family projection of one 3 x 3 Hessian block, its
// eigen-decomposition, the in-plane directions of an angle and the local
// Hessian of a term.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console.hpp"
#include "core/format.hpp"
#include "core/state.hpp"
#include "hessian/linalg.hpp"
#include "hessian/methods.hpp"

namespace varnok {

// The caller's matrix A is overwritten by the diagonal of eigenvalues, so prjhess_frc hands over a
// block it no longer needs; vectors is reshaped to 3 x 3 when needed.
int diaggemat(Matrix& A, Matrix& vectors, std::array<double, 3>& values) {
    std::array<double, 3> wi{};
    if (vectors.rows() != 3 || vectors.cols() != 3) vectors = Matrix(3, 3);
    const int info = eig_general3(A, values, wi, vectors);
    A.fill(0.0);
    for (int l = 1; l <= 3; ++l) A(l, l) = values[static_cast<std::size_t>(l - 1)];
    return info;
}

void prjhess_frc(int i, int j, const Vec3& v, double& k) {
    const int m = st().k_method;
    if (m < 1 || m > 3) return;
    const Matrix& h = st().hess;
    // Atom max(i, j) needs Hessian rows and columns up to 3*max(i, j); a smaller matrix is treated
    // as not loaded.
    const int need = 3 * std::max(i, j);
    if (!st().hess_loaded || h.rows() < need || h.cols() < need) {
        say(" ERROR: The Hessian matrix has not been loaded, the force constant is set to 0!");
        k = 0.0;
        return;
    }
    const Vec3 e = getunitvec(v);
    // The constant is taken from the negated off-diagonal block; row p is coordinate p of atom i
    // and column q is coordinate q of atom j.
    Matrix mb(3, 3);   // -block(i, j)
    bool finite = true;
    for (int q = 1; q <= 3; ++q)
        for (int p = 1; p <= 3; ++p) {
            mb(p, q) = -h(3 * (i - 1) + p, 3 * (j - 1) + q);
            finite = finite && std::isfinite(mb(p, q));
        }
    if (!finite) {
        out() << fmt("(\" Warning: The Hessian block of atoms\",2i6,\" is not finite! Its contribution is set to 0\")", i,
                     j)
              << '\n';
        k = 0.0;
        return;
    }

    // Method 3 uses the quadratic form e^T(-block)e directly, without eigen-decomposition.
    if (m == 3) {
        double s = 0.0;
        for (int q = 1; q <= 3; ++q)
            for (int p = 1; p <= 3; ++p) s += e[p - 1] * mb(p, q) * e[q - 1];
        k = s;
        return;
    }
    Matrix w(3, 3);
    std::array<double, 3> lam{};
    const int info = diaggemat(mb, w, lam);
    bool good = info == 0;
    for (int l = 1; l <= 3; ++l) {
        good = good && std::isfinite(lam[static_cast<std::size_t>(l - 1)]);
        for (int p = 1; p <= 3; ++p) good = good && std::isfinite(w(p, l));
    }
    if (!good) {
        out() << fmt("(\" Warning: Eigen-decomposition of the Hessian block of atoms\",2i6,"
                     "\" is failed! Its contribution is set to 0\")",
                     i, j)
              << '\n';
        k = 0.0;
        return;
    }
    // Methods 1 and 2 sum each eigenvalue weighted by |cos| between e and its eigenvector. With
    // eigenvalues 0.5, 0.1, 0.1 and e along the first eigenvector, k = 0.5.
    double s = 0.0;
    for (int l = 1; l <= 3; ++l) {
        const Vec3 wl = getunitvec({w(1, l), w(2, l), w(3, l)});
        s += lam[static_cast<std::size_t>(l - 1)] * std::fabs(dot(e, wl));
    }
    k = s;
}

void getpapc(int a, int b, int c, Vec3& pa, Vec3& pc) {
    const double theta = atomang(a, b, c);
    AtomRec& cen = st().a[b];
    const double x0 = cen.x, y0 = cen.y, z0 = cen.z;
    // For a nearly straight angle the two bond vectors are parallel and have no common plane, so b
    // is briefly offset to give them one. The offset is removed before the cross products, and the
    // coordinates of b are unchanged afterwards.
    const bool shift = !(theta > 0.1 && theta < 179.9);
    if (shift) {
        cen.x += 0.352;
        cen.y -= 0.192;
        cen.z += 0.737;
    }
    const Vec3 va = getbondvec(a, b);
    const Vec3 vc = getbondvec(c, b);
    if (shift) {
        cen.x = x0;
        cen.y = y0;
        cen.z = z0;
    }
    const Vec3 n = getunitvec(crossprod(vc, va));
    // pa = n x va lies in the plane and is perpendicular to a-b; pc is made the same way for c-b.
    pa = getunitvec(crossprod(n, va));
    pc = getunitvec(crossprod(vc, n));
}

Matrix genlochess(int a1, int a2, int a3, int a4) {
    std::vector<int> at{a1, a2};
    if (a3 != 0) at.push_back(a3);
    if (a4 != 0) at.push_back(a4);
    const int m = static_cast<int>(at.size());
    const Matrix& h = st().hess;
    Matrix l(3 * m, 3 * m);
    // Copies the 3 x 3 blocks in the order the atoms are given; atom p takes rows and columns
    // 3(p-1)+1 to 3(p-1)+3. st().hess is not checked for being loaded.
    for (int q = 1; q <= m; ++q)
        for (int t = 1; t <= 3; ++t)
            for (int p = 1; p <= m; ++p)
                for (int s = 1; s <= 3; ++s)
                    l(3 * (p - 1) + s, 3 * (q - 1) + t) =
                        h(3 * (at[static_cast<std::size_t>(p - 1)] - 1) + s, 3 * (at[static_cast<std::size_t>(q - 1)] - 1) + t);
    return l;
}

}  // namespace varnok
