// The prebuilt bonded-parameter library bonded_param.dat: five sections
// ($BOND, $ANGLE, $DIHEDRAL, $HARM_DIH, $IMPROPER) read into st().ff in
// topology units (nm, kJ/mol, degrees).
#pragma once
#include <string>

namespace varnok {

// Reads bonded_param.dat of the working folder afresh, prints the loading line
// and the counts. A missing label is a fatal stop; a missing file, a malformed
// line or a section without an end line is an input error naming the file and
// line.
void loadbonded_param(const std::string& path = "bonded_param.dat");

}  // namespace varnok
