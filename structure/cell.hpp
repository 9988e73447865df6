// Cell records shared by the structure readers.
#pragma once
#include <string>

namespace varnok {

// Stores a cell read in Angstrom and degrees (lengths to Bohr, angles as
// given), builds the cell vectors and sets ifpbc 3. A cell with a length that
// is not positive, and (when placeholder_is_none) the 1 x 1 x 1 Angstrom cell
// with right angles that tools write into CRYST1 for non-crystals, is no cell:
// a note is printed and false returned. "what" names the record.
bool store_cell(double a, double b, double c, double alpha, double beta, double gamma, const std::string& what,
                bool placeholder_is_none);

}  // namespace varnok
