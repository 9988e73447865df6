// The listing of the current atomic charges, one line per atom and their sum.
#pragma once
#include <ostream>

namespace varnok {

// Writes (i6,a,f14.10) per atom (index, element symbol, charge), then
// (" Sum of atomic charges:",f14.10).
void show_charges(std::ostream& os);

}  // namespace varnok
