// Set-up shared by the Hessian input, B-matrix, internal-coordinate Hessian and
// export tests: atoms straight into the state, harmonic frequencies of a
// Cartesian Hessian, plain-text matrices, and console capture.
#pragma once
#include "tests/support/console_capture.hpp"
#include <sstream>
#include <string>
#include <vector>

#include "core/matrix.hpp"

namespace varnok::htest {

// Fresh state holding the atoms of an xyz file (Angstrom) below tests/data.
void atoms_from_xyz(const std::string& rel);

// Harmonic frequencies (cm^-1, ascending, negative for imaginary) of the
// Cartesian Hessian of the atoms in the state: mass-weighted with the average
// masses, translations and rotations projected out, the 3N-6 (3N-5) largest.
std::vector<double> frequencies(const Matrix& hess);

// Frequencies listed in the frequency file xtb writes, without the zero modes.
std::vector<double> xtb_frequencies(const std::string& rel);

// A whitespace-separated square matrix of n rows.
Matrix read_plain_matrix(const std::string& rel, int n);

// Largest |a(i,j) - b(i,j)|; infinity when the shapes differ.
double maxdiff(const Matrix& a, const Matrix& b);

using test::ConsoleCapture;

}  // namespace varnok::htest
