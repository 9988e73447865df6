// EEM and Gasteiger charges from the outside charge program Orbisk.
#pragma once
#include <string>
#include <vector>

namespace varnok {

enum class OrbiskCharge { EEM, Gasteiger };

// Writes the answer script, runs Orbisk on the structure file and takes the
// charges from the .chg file it leaves; on success sets iatmchg to 2 (EEM) or
// 3 (Gasteiger). Any failure leaves the charges and iatmchg as they were.
void orbisk_charges(OrbiskCharge kind);

// Reads the charge (fifth item) of every atom from a .chg result file, one line
// per atom. Returns false, with the reason in "why", when a line is missing or
// does not hold four items and a charge, or when a charge is not finite or
// does not fit [ atoms ]; "q" is then untouched.
bool read_orbisk_result(const std::string& path, std::vector<double>& q, std::string& why);

}  // namespace varnok
