// Cell records shared by the structure readers.
#pragma once
#include <string>

namespace varnok {

// Stores a cell read in Angstrom and degrees (lengths to Bohr, angles as
// given), builds the cell vectors and sets ifpbc 3. A placeholder cell
// (1 x 1 x 1 Angstrom with right angles, or a length that is not positive) is
// no cell: a note is printed and false returned. "what" names the record.
bool store_cell(double a, double b, double c, double alpha, double beta, double gamma, const std::string& what);

}  // namespace varnok
