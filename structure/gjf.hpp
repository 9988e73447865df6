// Gaussian input file carrying the connectivity, for viewing the bonding.
#pragma once
#include "core/output/out_text.hpp"

namespace varnok {

// The loaded structure as a .gjf file; an atom name whose leading letters do
// not spell its element is written as the element symbol. A coordinate or
// cell number its field cannot hold, or a name that is not one word, throws
// OutputError naming the atom or the cell vector.
void write_gjf(OutText& o);

// Main-menu choice: asks for the path (default: stem of the structure file),
// writes it and prints the note on the connectivity.
void outgjf();

}  // namespace varnok
