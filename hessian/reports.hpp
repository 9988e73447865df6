// The derivation reports of main-menu choices 5 and 6. The caller has loaded
// the Hessian (and formed the internal-coordinate Hessian for DRIH).
#pragma once
#include <ostream>

namespace varnok {

// Typed terms one at a time until a line holding "q".
void genparm_inter();
// Every listed bond, angle and dihedral with geometry and force constant,
// written to os (the console or param.txt); derivation messages go to the console.
void genparm_all(std::ostream& os);

}  // namespace varnok
