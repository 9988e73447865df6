// .pdb and .pqr reader: atom records by fixed columns, .pqr charges, CRYST1 cell.
#pragma once
#include <string_view>

namespace varnok {

// Reads st().geomfilepath; ipqr 0 for .pdb, 1 for .pqr (charges in columns 55-76).
void readpdb_pqr(int ipqr);

// Element index from the atom name of columns 13-16 (PDB alignment: a blank or
// digit in column 13 puts a one-letter element in column 14); 0 when none.
int pdb_name_element(std::string_view name4);

}  // namespace varnok
