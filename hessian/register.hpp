// Fills the hooks of the Hessian subsystem: input, B matrix, internal-coordinate
// Hessian and exports (register_hessian), derivation reports (register_derivation).
#pragma once
#include "core/hooks.hpp"

namespace varnok {
void register_hessian(Hooks& h);
void register_derivation(Hooks& h);
}
