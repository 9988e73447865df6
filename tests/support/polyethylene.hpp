// A trans polyethylene chain of 4 CH2 in a cell of 5.107 Angstrom along the
// chain (the atoms of tests/data/topology/polyethylene.pdb): C-C 1.54, C-H
// 1.09 Angstrom, H-C-H 109.47 degrees. The cell is shorter than twice a 1-3
// distance, so the image of an atom nearest another need not be the bonded one.
#pragma once
#include <array>
#include <vector>

namespace varnok::test {

constexpr double pe_cell = 5.107;   // Angstrom, along x; 20 along y and z

// C1 H2 H3 C4 H5 H6 C7 H8 H9 C10 H11 H12 (Angstrom); bond C10-C1 crosses the cell face.
inline std::vector<std::array<double, 3>> pe_atoms() {
    return {{0.300, 0.000, 0.000},  {0.300, -0.629, 0.890},  {0.300, -0.629, -0.890},
            {1.577, 0.861, 0.000},  {1.577, 1.490, 0.890},   {1.577, 1.490, -0.890},
            {2.853, 0.000, 0.000},  {2.853, -0.629, 0.890},  {2.853, -0.629, -0.890},
            {4.130, 0.861, 0.000},  {4.130, 1.490, 0.890},   {4.130, 1.490, -0.890}};
}

}  // namespace varnok::test
