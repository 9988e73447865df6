// The start-up listing of atoms, coordinates, charges and bonded partners.
#pragma once
#include <ostream>
#include <string>

namespace varnok {

// The listing lines into a stream. When os writes a file (its name in file), a
// coordinate or charge its field cannot hold throws OutputError; the console
// (file empty) shows what the fields hold.
void write_atom_listing(std::ostream& os, const std::string& file = "");
// On the console or into atminfo.txt, by ioutatminfo and the atom count.
void list_atoms();

}  // namespace varnok
