#include "hessian/register.hpp"

namespace varnok {
void register_derivation(Hooks& h) { (void)h; }
}  // namespace varnok
