// The start-up listing of atoms, coordinates, charges and bonded partners.
#pragma once
#include "core/output/out_text.hpp"

namespace varnok {

// The listing lines, read by columns. In a file, a coordinate or charge its
// field cannot hold throws OutputError naming the atom; the console shows
// what the fields hold.
void write_atom_listing(OutText& o);
// On the console or into atminfo.txt, by ioutatminfo and the atom count.
void list_atoms();

}  // namespace varnok
