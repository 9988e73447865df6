// Shared set-up of the force-constant tests: atoms, term lists and Hessians
// put straight into the state, model Hessians from B rows, and rigid motions
// and renumbering of a whole structure with its Hessian.
#pragma once
#include "tests/support/console_capture.hpp"
#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "core/matrix.hpp"

namespace varnok::mtest {

// Fresh state with these atoms (element index, position in Bohr).
void set_atoms(const std::vector<std::pair<int, Vec3>>& atoms);
// Bond list as given; angles (centre with each pair of its partners) and
// dihedrals (about each bond, no angle within 1 degree of straight) built from
// it; the internal coordinates are bonds, angles, dihedrals.
void set_bonds(const std::vector<std::array<int, 2>>& bonds);
// Internal coordinates from the current bond, angle and dihedral lists.
void set_ric();

// Atoms from an xyz file (Angstrom), bonds from the BOND section of a .mol2
// file, the Hessian from an xtb hessian file; all below tests/data.
void load_molecule(const std::string& name);

// Rows of one internal coordinate over all 3N Cartesian coordinates.
using Row = std::vector<double>;
Row bond_row(int i, int j);
Row angle_row(int a, int b, int c);
// Central differences of any function of the coordinates (Bohr).
Row numeric_row(const std::function<double()>& q, double step = 1e-5);
Row dih_row(int a, int b, int c, int d);   // numeric, radians

// st().hess = sum of k * row^T row over the terms; marks it loaded.
void set_model_hessian(const std::vector<std::pair<double, Row>>& terms);

// Applies x -> R x + t to every atom and R H R^T to every 3 x 3 block.
void move_rigidly(const std::array<std::array<double, 3>, 3>& r, const Vec3& t);
// A rotation from a fixed seed.
std::array<std::array<double, 3>, 3> random_rotation(unsigned seed);
// Atom i becomes atom perm[i - 1]; atoms, Hessian, term and RIC lists follow.
void renumber(const std::vector<int>& perm);

using ConsoleIo = test::ConsoleCapture;

}  // namespace varnok::mtest
