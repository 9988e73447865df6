// Force constants of single bonded terms from the Cartesian Hessian (st().hess)
// or the Hessian in redundant internal coordinates (st().hessric), by the
// method st().k_method: 1 Seminario, 2 mSeminario, 3 m2Seminario, 4 DRIH,
// 5 ITLH.
//
// Results are atomic units with the scale factor of their kind applied:
// Hartree/Bohr^2 for bonds (bkfac) and impropers (ikfac), Hartree/rad^2 for
// angles (akfac) and dihedrals (dkfac); the harmonic energy is k*d^2/2.
// Atoms are 1-based; angle a-b-c has its centre b, dihedral a-b-c-d turns about
// b-c, improper a moves against the plane b-c-d. Problems with one term print
// an " ERROR:" or " Warning:" line on the console and give k = 0.
#pragma once
#include <array>

#include "core/geometry.hpp"
#include "core/matrix.hpp"

namespace varnok {

double calcbondparm(int i, int j);
double calcangleparm(int a, int b, int c);
double calcdihparm(int a, int b, int c, int d);
// Seminario-family projection only: 0 under DRIH and ITLH.
double calcimpparm(int a, int b, int c, int d);

// Projected force constant of Hessian block (i, j) on direction v, methods 1 to
// 3; with any other method k is left as it is.
void prjhess_frc(int i, int j, const Vec3& v, double& k);

// Eigenvalues and right eigenvectors (columns of vectors) of a general 3 x 3
// matrix; on return A is the diagonal matrix of the values. Complex pairs give
// their real parts, and their two columns are the real and imaginary parts of
// the eigenvector. Returns the driver's status.
int diaggemat(Matrix& A, Matrix& vectors, std::array<double, 3>& values);

// Unit in-plane directions of angle a-b-c perpendicular to a-b (pa) and to
// c-b (pc). A (nearly) straight angle is given a plane by a fixed shift of b,
// which is undone before returning.
void getpapc(int a, int b, int c, Vec3& pa, Vec3& pc);

// Local Cartesian Hessian of the term's atoms in the order given (a3, a4 may
// be 0): 3m x 3m for m atoms.
Matrix genlochess(int a1, int a2, int a3 = 0, int a4 = 0);

}  // namespace varnok
