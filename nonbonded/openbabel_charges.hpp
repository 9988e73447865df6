// MMFF94 charges from OpenBabel's molecule report.
#pragma once
#include <string>
#include <vector>

namespace varnok {

// Runs OpenBabel on the structure file and takes the charges from its report;
// on success sets iatmchg to 4. Any failure leaves the charges and iatmchg as
// they were and keeps the report for inspection.
void mmff94_charges();

// Reads the charges of all atoms from a molecule report: from the first line
// that begins with "ATOM:", one such line per atom in atom order, the charge
// being the one number after the last ":" of the line. Returns false, with the
// reason in "why" (empty when no "ATOM:" line exists), and leaves "q" untouched
// when the lines are missing or malformed, or a charge is not finite or does
// not fit [ atoms ].
bool read_molreport(const std::string& path, std::vector<double>& q, std::string& why);

}  // namespace varnok
