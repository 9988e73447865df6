/*
 * Computes geometry for the atoms in the shared state: positions come from st().a, and distances,
 * angles and dihedrals are in degrees. When st().ifpbc is nonzero, each neighbour is replaced by
 * its image nearest the reference atom. That image is found by trying the 27 shifts of -1, 0 or +1
 * along each cell vector. Vector helpers such as cross products and plane projection support these
 * measures. The periodic measures read cellv1 to cellv3, which abc2cellv sets from the cell
 * lengths and angles.
 */
#include "core/geometry.hpp"

#include <algorithm>
#include <cmath>

#include "core/errors.hpp"
#include "core/state.hpp"
#include "core/units.hpp"

namespace varnok {

double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

Vec3 atompos(int i) {
    const AtomRec& r = st().a[i];
    return {r.x, r.y, r.z};
}

// Keeps the shift with the smallest squared distance to ref. A dbest of -1 means nothing has been
// kept yet. On a tie, the shift found first (u = -1 first) stays.
Vec3 nearest_mirror(const Vec3& ref, const Vec3& point) {
    const State& s = st();
    Vec3 best = point;
    double dbest = -1.0;
    for (int u = -1; u <= 1; ++u) {
        for (int v = -1; v <= 1; ++v) {
            for (int w = -1; w <= 1; ++w) {
                Vec3 c = point + static_cast<double>(u) * s.cellv1 + static_cast<double>(v) * s.cellv2 +
                         static_cast<double>(w) * s.cellv3;
                Vec3 d = c - ref;
                double d2 = dot(d, d);
                if (dbest < 0.0 || d2 < dbest) {
                    dbest = d2;
                    best = c;
                }
            }
        }
    }
    return best;
}

// Returns the image of j nearest i and writes its distance from i into dist.
Vec3 nearest_atmdistxyz(int i, int j, double& dist) {
    Vec3 pi = atompos(i);
    Vec3 img = nearest_mirror(pi, atompos(j));
    dist = norm(img - pi);
    return img;
}

Vec3 getbondvec(int i, int j) {
    Vec3 pi = atompos(i);
    return nearest_mirror(pi, atompos(j)) - pi;
}

// The vectors j to i, j to k and k to l, each to the image nearest its start atom.
std::array<Vec3, 3> getdihvecs(int i, int j, int k, int l) {
    return {getbondvec(j, i), getbondvec(j, k), getbondvec(k, l)};
}

double atomdist(int i, int j) {
    if (st().ifpbc == 0) return norm(atompos(j) - atompos(i));
    double d = 0.0;
    nearest_atmdistxyz(i, j, d);
    return d;
}

double atomang(int i, int j, int k) {
    Vec3 pj = atompos(j);
    Vec3 pi = atompos(i), pk = atompos(k);
    if (st().ifpbc != 0) {
        pi = nearest_mirror(pj, pi);
        pk = nearest_mirror(pj, pk);
    }
    return xyz2angle(pi, pj, pk);
}

double atomdih(int i, int j, int k, int l) {
    if (st().ifpbc == 0) return xyz2dih_sign(atompos(i), atompos(j), atompos(k), atompos(l));
    // Chained images: in a short cell the images nearest j need not be bonded.
    const std::array<Vec3, 3> v = getdihvecs(i, j, k, l);
    // Negating j to i gives i to j, the b1 that xyz2dih_sign would pass.
    return vec2dih_sign(-1.0 * v[0], v[1], v[2]);
}

namespace {
// The clamp keeps a rounded quotient such as 1.0000000001 from making acos return NaN.
double acos_deg(double q) { return std::acos(std::clamp(q, -1.0, 1.0)) * 180.0 / units::pi; }
}  // namespace

double xyz2angle(const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    Vec3 u = p1 - p2, v = p3 - p2;
    return acos_deg(dot(u, v) / (norm(u) * norm(v)));
}

double xyz2dih_sign(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4) {
    return vec2dih_sign(p2 - p1, p3 - p2, p4 - p3);
}

// The sign is positive when n1 x n2 points along b2.
double vec2dih_sign(const Vec3& b1, const Vec3& b2, const Vec3& b3) {
    Vec3 n1 = crossprod_raw(b1, b2), n2 = crossprod_raw(b2, b3);
    double phi = acos_deg(dot(n1, n2) / (norm(n1) * norm(n2)));
    if (dot(crossprod_raw(n1, n2), b2) < 0.0) return -phi;
    return phi;
}

double vecang(const Vec3& u, const Vec3& v) { return acos_deg(dot(u, v) / norm(u) / norm(v)); }

Vec3 crossprod_raw(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Returns 1 for parallel, 2 for antiparallel and 0 otherwise. The 0.99999 cosine bound is about
// 0.26 degrees.
int test_vec_parallel(const Vec3& a, const Vec3& b) {
    double q = dot(a, b) / norm(a) / norm(b);
    if (q > 0.99999) return 1;
    if (q < -0.99999) return 2;
    return 0;
}

Vec3 crossprod(const Vec3& a, const Vec3& b) {
    // For (anti)parallel vectors the plain product is near zero. The code then crosses a with
    // (1,-1,1), or with (-1,1,1) when a lies along the first, to get some vector perpendicular to
    // a.
    if (test_vec_parallel(a, b) == 0) return crossprod_raw(a, b);
    const Vec3 alt1{1.0, -1.0, 1.0}, alt2{-1.0, 1.0, 1.0};
    return crossprod_raw(a, test_vec_parallel(a, alt1) != 0 ? alt2 : alt1);
}

Vec3 getunitvec(const Vec3& v) { return (1.0 / norm(v)) * v; }

Vec3 pointprjple(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p) {
    Vec3 n = crossprod_raw(p2 - p1, p3 - p1);
    // Dividing by n.n removes the part of p - p1 along n without normalising n.
    double t = dot(p - p1, n) / dot(n, n);
    return p - t * n;
}

double potpledis(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p) {
    return norm(p - pointprjple(p1, p2, p3, p));
}

// Converts the state's angles to radians in place, so a second call would convert them again.
// Vector a lies along x and b lies in the xy plane. For 90, 90, 90 degrees, t is 0 and rad is 1,
// giving (a,0,0), (0,b,0) and (0,0,c).
void abc2cellv(const std::string& what) {
    State& s = st();
    s.alpha = s.alpha / 180.0 * units::pi;
    s.beta = s.beta / 180.0 * units::pi;
    s.gamma = s.gamma / 180.0 * units::pi;
    double sg = std::sin(s.gamma);
    double t = (std::cos(s.alpha) - std::cos(s.gamma) * std::cos(s.beta)) / sg;
    double rad = 1.0 - std::cos(s.beta) * std::cos(s.beta) - t * t;
    // Angles that close no cell: gamma of 0 or 180 degrees, or a negative radicand.
    if (std::abs(sg) < 1e-8 || !(rad > 0.0)) {
        throw InputError("the cell angles of " + what + " form no cell (alpha, beta, gamma = " +
                         std::to_string(s.alpha * 180.0 / units::pi) + ", " + std::to_string(s.beta * 180.0 / units::pi) +
                         ", " + std::to_string(s.gamma * 180.0 / units::pi) + " degrees)");
    }
    s.cellv1 = {s.asize, 0.0, 0.0};
    s.cellv2 = {s.bsize * std::cos(s.gamma), s.bsize * sg, 0.0};
    s.cellv3 = {s.csize * std::cos(s.beta), s.csize * t, s.csize * std::sqrt(rad)};
}

}  // namespace varnok
