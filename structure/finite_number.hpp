// Coordinates and charges of structure files must be finite; whether their
// output fields hold them is decided when a file is written.
#pragma once
#include <string>

namespace varnok {

// Returns v, or throws InputError "a number that is not finite (NaN) in
// <what> (<where>)".
double finite_number(double v, const std::string& what, const std::string& where);

}  // namespace varnok
