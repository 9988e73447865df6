// Gaussian input file carrying the connectivity, for viewing the bonding.
#pragma once
#include <ostream>
#include <string>

namespace varnok {

// Writes the loaded structure as a .gjf file; an atom name whose leading
// letters do not spell its element is written as the element symbol. A
// coordinate or cell number its field cannot hold throws OutputError naming
// file, the name of the file written.
void write_gjf(std::ostream& os, const std::string& file);

// Main-menu choice: asks for the path (default: stem of the structure file),
// writes it and prints the note on the connectivity.
void outgjf();

}  // namespace varnok
