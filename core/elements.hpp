// The element table: symbols, average masses (amu) and covalent radii (Angstrom
// as tabulated; the start-up turns the run's copy into Bohr).
#pragma once
#include <array>
#include <string_view>

namespace varnok {

constexpr int nelesupp = 150;   // highest element index

// Two-character symbols, blank-padded ("H ", "Cl", "??").
extern const std::array<std::string_view, nelesupp + 1> ind2name;
extern const std::array<double, nelesupp + 1> atmwei;
extern const std::array<double, nelesupp + 1> covr_angstrom;

// The symbol without its trailing blank.
std::string_view elesym(int index);

}  // namespace varnok
