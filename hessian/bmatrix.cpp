/*
 * Builds the Wilson B matrix in the shared state: one row per bond, angle and dihedral in that
 * order, three columns per atom, each row holding the derivatives of one internal coordinate with
 * respect to the Cartesian coordinates of its atoms. delta3 picks the sign with which an atom
 * enters a term, bmat_bond, bmat_ang and bmat_dih give the gradient vector for one atom, and formb
 * calls them for every atom of every term and stores each through put_row. Degenerate geometry,
 * such as vectors of near-zero length or a dihedral with a near-straight angle at either end,
 * gives zero vectors instead of a division by nearly zero.
 */
#include "hessian/bmatrix.hpp"

#include <array>
#include <cmath>

#include "core/console.hpp"
#include "core/state.hpp"
#include "core/units.hpp"

namespace varnok {

namespace {

constexpr double tiny_len = 1e-12;    // Bohr: below this a vector has no direction
constexpr double tiny_sin2 = 1e-12;   // sin^2 of a dihedral's angle at the central bond

Vec3 zero3() { return {0.0, 0.0, 0.0}; }

void put_row(int row, int atom, const Vec3& g) {
    Matrix& b = st().bmat;
    // Atom a takes columns 3a-2 to 3a: atom 2 writes columns 4, 5 and 6.
    const int c = 3 * (atom - 1);
    b(row, c + 1) = g[0];
    b(row, c + 2) = g[1];
    b(row, c + 3) = g[2];
}

}  // namespace

// Gives 1 when a is b, -1 when a is c, otherwise 0; if b equals c, the result is 1.
int delta3(int a, int b, int c) {
    if (a == b) return 1;
    if (a == c) return -1;
    return 0;
}

Vec3 bmat_bond(int m, int n, int a) {
    const int z = delta3(a, m, n);
    // z is +1 for atom m and -1 for atom n, so the two ends of the bond get the same unit vector
    // with opposite signs.
    if (z == 0) return zero3();
    const Vec3 u = getbondvec(n, m);
    if (norm(u) < tiny_len) return zero3();
    return static_cast<double>(z) * getunitvec(u);
}

Vec3 bmat_ang(int m, int o, int n, int a) {
    // The central atom o gets -1 in both z1 and z2, so its gradient is minus the sum of the two
    // end gradients.
    const int z1 = delta3(a, m, o), z2 = delta3(a, n, o);
    if (z1 == 0 && z2 == 0) return zero3();
    const Vec3 u = getbondvec(o, m), v = getbondvec(o, n);
    const double lu = norm(u), lv = norm(v);
    if (lu < tiny_len || lv < tiny_len) return zero3();
    const Vec3 uu = getunitvec(u), vv = getunitvec(v);
    const Vec3 w = getunitvec(crossprod(uu, vv));
    const Vec3 gm = (1.0 / lu) * crossprod_raw(uu, w);
    const Vec3 gn = (1.0 / lv) * crossprod_raw(w, vv);
    return static_cast<double>(z1) * gm + static_cast<double>(z2) * gn;
}

Vec3 bmat_dih(int m, int o, int p, int n, int a) {
    // z3 involves the central atoms: o gets -1 in z1 and +1 in z3, while p gets +1 in z2 and -1 in
    // z3.
    const int z1 = delta3(a, m, o), z2 = delta3(a, p, n), z3 = delta3(a, o, p);
    if (z1 == 0 && z2 == 0 && z3 == 0) return zero3();
    const std::array<Vec3, 3> b = getdihvecs(m, o, p, n);
    const Vec3 &u = b[0], &w = b[1], &v = b[2];
    const double lu = norm(u), lv = norm(v), lw = norm(w);
    if (lu < tiny_len || lv < tiny_len || lw < tiny_len) return zero3();
    const Vec3 uu = getunitvec(u), vv = getunitvec(v), ww = getunitvec(w);
    const Vec3 A = crossprod(uu, ww), B = crossprod(vv, ww);
    const double phiu = atomang(m, o, p) * units::deg2rad;
    const double phiv = atomang(n, p, o) * units::deg2rad;
    const double su = std::sin(phiu) * std::sin(phiu), sv = std::sin(phiv) * std::sin(phiv);
    // When angle m-o-p or n-p-o is near 0 or 180 degrees, the torsion has no defined gradient, so
    // the atom gets zero.
    if (su < tiny_sin2 || sv < tiny_sin2) return zero3();
    const double cu = std::cos(phiu), cv = std::cos(phiv);
    const Vec3 r1 = (1.0 / (lu * su)) * A;
    const Vec3 r2 = (1.0 / (lv * sv)) * B;
    const Vec3 r3 = (cu / (lw * su)) * A + (cv / (lw * sv)) * B;
    return static_cast<double>(z1) * r1 + static_cast<double>(z2) * r2 + static_cast<double>(z3) * r3;
}

void formb() {
    State& s = st();
    if (idebug == 1) say(" Forming Wilson B matrix...");
    const int nb = s.nbond(), na = s.nangle(), nd = s.ndih();
    s.bmat.clear();
    // The matrix is rebuilt on each call from the current terms, with nb + na + nd rows and 3 *
    // ncenter columns.
    s.bmat = Matrix(nb + na + nd, 3 * s.ncenter());
    for (int k = 1; k <= nb; ++k) {
        const auto& t = s.bond[k];
        for (int a : t) put_row(k, a, bmat_bond(t[0], t[1], a));
    }
    for (int k = 1; k <= na; ++k) {
        const auto& t = s.angle[k];
        for (int a : t) put_row(nb + k, a, bmat_ang(t[0], t[1], t[2], a));
    }
    for (int k = 1; k <= nd; ++k) {
        const auto& t = s.dih[k];
        for (int a : t) put_row(nb + na + k, a, bmat_dih(t[0], t[1], t[2], t[3], a));
    }
}

}  // namespace varnok
