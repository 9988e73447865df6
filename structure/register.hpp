// Fills the hooks of the structure subsystem.
#pragma once
#include "core/hooks.hpp"

namespace varnok {
void register_structure(Hooks& h);
}
