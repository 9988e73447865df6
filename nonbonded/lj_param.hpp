// LJ parameters and type descriptions from LJ_param.dat in the working folder.
// A data line holds a type name, Rstar (half the distance of the LJ minimum,
// Angstrom) and the well depth (kcal/mol); text after its first ";" is the
// description. Only the first line of a type counts.
#pragma once
#include <string>

#include "core/vec1.hpp"

namespace varnok {

// epsilon_kJ = epsilon_kcal * 4.184; sigma (nm) = Rmin / 2^(1/6) / 10.
void lj_convert(double eps_kcal, double rmin, double& eps_kj, double& sigma);

// Sets every atom's description from LJ_param.dat ("Unknown" when its type
// has no line, or its line no ";").
void refresh_meaning(Vec1<std::string>& meaning, const std::string& path = "LJ_param.dat");

// Gives every atom the sigma and epsilon of its type. On a type without a line
// it writes the message, pauses and returns false; atoms before that one keep
// their new values. A malformed data line before an atom's match (or anywhere,
// when the type has no line) is an input error.
bool lj_step(const std::string& path = "LJ_param.dat");

}  // namespace varnok
