/*
 * Installs the atom-type and LJ menu entry in the hooks.
 */
#include "nonbonded/atomtype_menu.hpp"
#include "nonbonded/register.hpp"

namespace varnok {
void register_atomtypes(Hooks& h) { h.assign_atomtype_lj = assign_atomtype_lj; }
}  // namespace varnok
