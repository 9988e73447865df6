// Distances, angles and dihedrals between atoms with the nearest periodic image,
// and the vector helpers of the B matrix and the force-constant methods.
// Lengths in Bohr, angles in degrees. No state, no allocation: safe to call
// from several threads.
#pragma once
#include <array>
#include <string>

namespace varnok {

using Vec3 = std::array<double, 3>;

inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 operator*(double s, const Vec3& a) { return {s * a[0], s * a[1], s * a[2]}; }
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec3& a);

// Image of "point" nearest "ref" among the 27 shifts by -1, 0, 1 cell vectors.
Vec3 nearest_mirror(const Vec3& ref, const Vec3& point);
// Image of atom j nearest atom i, and its distance from atom i.
Vec3 nearest_atmdistxyz(int i, int j, double& dist);
// Vector from atom i to the image of atom j nearest atom i.
Vec3 getbondvec(int i, int j);
// Bond vectors of the chain i-j-k-l with the images chained along it: j to i,
// j to k, and k to l from that image of k (so l is the image nearest it).
std::array<Vec3, 3> getdihvecs(int i, int j, int k, int l);
Vec3 atompos(int i);

double atomdist(int i, int j);
double atomang(int i, int j, int k);           // j at the apex
double atomdih(int i, int j, int k, int l);    // signed; images chained as in getdihvecs

double xyz2angle(const Vec3& p1, const Vec3& p2, const Vec3& p3);   // apex p2
double xyz2dih_sign(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4);
// The same from the bond vectors b1 = p2 - p1, b2 = p3 - p2, b3 = p4 - p3.
double vec2dih_sign(const Vec3& b1, const Vec3& b2, const Vec3& b3);
double vecang(const Vec3& u, const Vec3& v);

Vec3 crossprod_raw(const Vec3& a, const Vec3& b);
// 1 parallel, 2 antiparallel, 0 neither.
int test_vec_parallel(const Vec3& a, const Vec3& b);
// a x b, with b replaced by (1,-1,1), or (-1,1,1), when a and b are (anti)parallel.
Vec3 crossprod(const Vec3& a, const Vec3& b);
Vec3 getunitvec(const Vec3& v);

// Projection of p onto the plane through p1, p2, p3, and the distance to it.
Vec3 pointprjple(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p);
double potpledis(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p);

// Cell vectors from asize, bsize, csize (Bohr) and alpha, beta, gamma (degrees,
// turned into radians in place). A set of angles that forms no cell stops with
// an input error naming "what".
void abc2cellv(const std::string& what);

}  // namespace varnok
