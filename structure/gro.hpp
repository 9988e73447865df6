// GROMACS .gro coordinate file.
#pragma once
#include <ostream>
#include <string>

namespace varnok {

// Writes the loaded structure as a .gro file with the given title line. A
// coordinate or box number its field cannot hold throws OutputError naming
// file, the name of the file written.
void write_gro(std::ostream& os, const std::string& title, const std::string& file);

// Main-menu choice: asks for the path (default: stem of the structure file) and writes it.
void outgro();

}  // namespace varnok
