#include "nonbonded/register.hpp"

namespace varnok {
void register_atomtypes(Hooks& h) { (void)h; }
}  // namespace varnok
