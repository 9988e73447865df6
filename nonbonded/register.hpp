// Fills the hooks of the atom-type, LJ and charge subsystem.
#pragma once
#include "core/hooks.hpp"

namespace varnok {
void register_atomtypes(Hooks& h);
void register_charges(Hooks& h);
}
