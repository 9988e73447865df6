// The start-up listing of atoms, coordinates, charges and bonded partners.
#pragma once
#include <ostream>

namespace varnok {

// The listing lines into a stream.
void write_atom_listing(std::ostream& os);
// On the console or into atminfo.txt, by ioutatminfo and the atom count.
void list_atoms();

}  // namespace varnok
