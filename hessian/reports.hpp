// The derivation reports of main-menu choices 5 and 6. The caller has loaded
// the Hessian (and formed the internal-coordinate Hessian for DRIH).
#pragma once
#include "core/output/out_text.hpp"

namespace varnok {

// Typed terms one at a time until a line holding "q".
void genparm_inter();
// Every listed bond, angle and dihedral with geometry and force constant,
// into o (param.txt, or the console); derivation messages go to the console.
// Console text (o without a file) is shown a line at a time, among those
// messages, and o is left empty.
void genparm_all(OutText& o);

}  // namespace varnok
