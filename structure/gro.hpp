// GROMACS .gro coordinate file.
#pragma once
#include <ostream>
#include <string>

namespace varnok {

// Writes the loaded structure as a .gro file with the given title line.
void write_gro(std::ostream& os, const std::string& title);

// Main-menu choice: asks for the path (default: stem of the structure file) and writes it.
void outgro();

}  // namespace varnok
