// .chg files: one atom per line, element symbol, x, y, z (Angstrom), charge.
#pragma once
#include <string>

namespace varnok {

// Loads the charges of all atoms (and, when ichggeom is set, their
// coordinates) from a .chg file. A blank path asks for the file until an
// existing one is named; a given path that names no file prints a message and
// changes nothing. Sets iatmchg to 5.
void loadchg(const std::string& path);

// Asks for a path (ENTER: the structure's stem .chg in the working folder) and
// writes the current elements, coordinates and charges there.
void outchg();

}  // namespace varnok
