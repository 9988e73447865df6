// The atom-type menu: every atom gets a force-field type (UFF names, the
// outside atomtype program, the rules of assign_AT.dat, by hand, or from an
// exported file), then the LJ parameters of its type from LJ_param.dat.
#pragma once

namespace varnok {

// Runs the menu; returns once every atom has its type, sigma and epsilon.
void assign_atomtype_lj();

}  // namespace varnok
