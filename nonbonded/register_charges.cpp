/*
 * Installs the charge menu and the .chg loader in the hooks.
 */
#include "nonbonded/charge_menu.hpp"
#include "nonbonded/chg_file.hpp"
#include "nonbonded/register.hpp"

namespace varnok {
void register_charges(Hooks& h) {
    h.assign_atomcharge = assign_atomcharge;
    h.loadchg = loadchg;
}
}  // namespace varnok
