#include "topology/mode_table.hpp"

namespace varnok {

namespace {
constexpr Source N = Source::None, H = Source::Hessian, L = Source::Library, G = Source::Guess;
constexpr KindRule none{N, N}, hess{H, H}, lib_h{L, H}, lib_g{L, G};

// bonds, angles, proper dihedrals, impropers; rigid; impropers written; Hessian; library
const ModeRule modes[7] = {
    {{none, none, none, none}, false, true, false, false},       // 1 no parameters
    {{hess, hess, hess, none}, false, false, true, false},       // 2 all from the Hessian
    {{lib_h, lib_h, lib_h, lib_g}, false, true, true, true},     // 3 library, else Hessian
    {{lib_g, lib_g, lib_g, lib_g}, false, true, false, true},    // 4 library, else guessed
    {{lib_h, lib_h, lib_h, lib_g}, true, true, true, true},      // 5 rigid region, then as 3
    {{lib_g, lib_g, lib_g, lib_g}, true, true, true, true},      // 6 rigid region, then as 4
    {{hess, hess, lib_h, lib_g}, false, true, true, true},       // 7 bonds and angles from the Hessian
};
}  // namespace

const ModeRule* mode_rule(int imode) {
    if (imode < 1 || imode > 7) return nullptr;
    return &modes[imode - 1];
}

}  // namespace varnok
