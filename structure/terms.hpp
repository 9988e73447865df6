// Bond, angle and dihedral lists and the redundant internal coordinates.
#pragma once

namespace varnok {

// Builds st().bond, angle, dih, ricatm and ricnatm from the neighbour lists.
void genall_ang_dih();

}  // namespace varnok
