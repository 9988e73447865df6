// Named physical constants and conversion factors.
#pragma once

namespace varnok::units {

constexpr double b2a = 0.529177210903;          // one Bohr in Angstrom
constexpr double pi = 3.141592653589793;
constexpr double rad2deg = 180.0 / pi;
constexpr double deg2rad = pi / 180.0;

constexpr double au2kJ = 2625.5;                // Hartree -> kJ/mol
constexpr double au2kcal = 627.5095;            // Hartree -> kcal/mol
constexpr double au2kJ_A2 = 9375.8307;          // Hartree/Bohr^2 -> kJ/mol/Angstrom^2
constexpr double au2kcal_A2 = 2240.8771;        // Hartree/Bohr^2 -> kcal/mol/Angstrom^2
constexpr double cal2J = 4.184;                 // kcal -> kJ

constexpr double amu2me = 1822.888486;          // atomic mass unit in electron masses

}  // namespace varnok::units
