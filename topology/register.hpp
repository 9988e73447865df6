// Fills the hook of the topology request (main-menu choices 1 and 3).
#pragma once
#include "core/hooks.hpp"

namespace varnok {
void register_topology(Hooks& h);
}
