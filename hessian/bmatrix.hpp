// The Wilson B matrix: derivatives of the redundant internal coordinates with
// respect to the Cartesian coordinates of the atoms, with nearest periodic
// images when a cell is present.
#pragma once
#include "core/geometry.hpp"

namespace varnok {

// 1 when a == b (tested first), -1 when a == c, else 0.
int delta3(int a, int b, int c);

// Derivative of the bond length m-n with respect to x, y, z of atom a
// (dimensionless): the unit vector from n to m at m, its negative at n, 0 for
// any other atom. A zero-length bond gives 0.
Vec3 bmat_bond(int m, int n, int a);

// Derivative of the angle m-o-n (o the apex; radians per Bohr) with respect to
// x, y, z of atom a. A linear angle bends in the plane of m-o and (1,-1,1), or
// (-1,1,1) when m-o lies along that. A zero-length arm gives 0.
Vec3 bmat_ang(int m, int o, int n, int a);

// Derivative of the signed dihedral m-o-p-n (about o-p, as atomdih measures
// it; radians per Bohr) with respect to x, y, z of atom a. A dihedral with a
// zero-length bond, or with an angle m-o-p or o-p-n of 0 or 180 degrees (where
// the derivative is unbounded), gives 0.
Vec3 bmat_dih(int m, int o, int p, int n, int a);

// Prints " Forming Wilson B matrix..." and rebuilds st().bmat (nric x 3N) from
// the bond, angle and dihedral lists and the current coordinates: row k is
// internal coordinate k (bonds, then angles, then dihedrals); columns
// 3(i-1)+1..3 are x, y, z of atom i.
void formb();

}  // namespace varnok
