// GROMACS .gro coordinate file.
#pragma once
#include <string>

#include "core/output/out_text.hpp"

namespace varnok {

// The loaded structure as a .gro file with the given title line. A coordinate
// or box number its field cannot hold throws OutputError naming the atom or
// the cell vector.
void write_gro(OutText& o, const std::string& title);

// Main-menu choice: asks for the path (default: stem of the structure file) and writes it.
void outgro();

}  // namespace varnok
