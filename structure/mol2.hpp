// Tripos .mol2 reader: atoms, charges, bond table and CRYSIN cell.
#pragma once

namespace varnok {

// Reads st().geomfilepath into the atoms, connmat and (when present) the cell.
void readmol2();

}  // namespace varnok
