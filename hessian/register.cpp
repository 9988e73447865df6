#include "hessian/register.hpp"

namespace varnok {
void register_hessian(Hooks& h) { (void)h; }
}  // namespace varnok
