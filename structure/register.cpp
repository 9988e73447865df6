#include "structure/register.hpp"

namespace varnok {
void register_structure(Hooks& h) { (void)h; }
}  // namespace varnok
