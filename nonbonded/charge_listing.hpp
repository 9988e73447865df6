// The listing of the current atomic charges, one line per atom and their sum.
#pragma once
#include "core/output/out_text.hpp"

namespace varnok {

// Writes (i6,a,f14.10) per atom (index, element symbol, charge), then
// (" Sum of atomic charges:",f14.10).
void write_charges(OutText& o);
// The listing on the console.
void show_charges();

}  // namespace varnok
