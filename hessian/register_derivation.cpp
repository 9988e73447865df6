/*
 * Puts the per-term and all-term derivation reports into the shared Hooks table.
 */
#include "hessian/register.hpp"
#include "hessian/reports.hpp"

namespace varnok {
void register_derivation(Hooks& h) {
    h.genparm_inter = genparm_inter;
    h.genparm_all = [](OutText& o) { genparm_all(o); };
}
}  // namespace varnok
