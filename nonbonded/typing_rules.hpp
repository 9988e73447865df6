// Atom typing by the rules of assign_AT.dat.
//
// A rule is a header line "$type [charge]" followed by condition lines up to a
// blank line, the end of the file or the next line holding "$":
//   nbond N                 number of bonded neighbours
//   element Sy              element (symbol case normalised)
//   bond  code Sy ...       neighbours by bond code (-2 any) and element
//   dist  lo-hi Sy ...      neighbours by bond length (Angstrom)
//   angc  lo-hi S1 S2 ...   neighbour pairs by angle centred on the atom
//   angt  lo-hi S1 S2 ...   neighbour S1 with its neighbour S2, angle at S1
// Groups start at column 6. Rules apply in file order; later ones overwrite.
#pragma once
#include <string>

namespace varnok {

// Applies every rule of the file to the atoms, writes the count line and
// returns the number of atoms whose type changed. An unrecognised condition
// line is a fatal stop; malformed numbers are input errors.
int apply_typing_rules(const std::string& path = "assign_AT.dat");

}  // namespace varnok
