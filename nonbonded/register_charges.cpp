#include "nonbonded/register.hpp"

namespace varnok {
void register_charges(Hooks& h) { (void)h; }
}  // namespace varnok
