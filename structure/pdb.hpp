// .pdb and .pqr reader: .pdb atom records by fixed columns, .pqr atom records
// by their whitespace-separated fields, CRYST1 cell.
#pragma once
#include <string_view>

namespace varnok {

// Reads st().geomfilepath; ipqr 0 for .pdb, 1 for .pqr (the charge is the
// field after z, then the radius).
void readpdb_pqr(int ipqr);

// Element index from the atom name of columns 13-16 and the residue name; 0
// when none. An ion named as its residue (CA in CA) is that element. Otherwise
// PDB alignment: a blank or digit in column 13 puts a one-letter element in
// column 14; a name from column 13 whose first letter is H is hydrogen (HG12,
// HH11); other two leading letters that name no element leave the first.
int pdb_name_element(std::string_view name4, std::string_view resname);

}  // namespace varnok
