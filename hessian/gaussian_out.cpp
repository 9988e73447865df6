// Gaussian output: the first printed "Force constants in Cartesian coordinates".
#include "core/console.hpp"
#include "core/errors.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "hessian/loadhess.hpp"

namespace varnok {

void loadgauhess_out(const std::string& path) {
    State& s = st();
    TextFile f(path);
    if (!loclabel(f, "Force constants in Cartesian coordinates"))
        fatal_stop({" Error: Unable to find \"Force constants in Cartesian coordinates\" from this file!",
                    " Press ENTER button to exit"});
    const int n3 = 3 * s.ncenter();
    s.hess = Matrix(n3, n3);
    readmatgau(f, s.hess, true, "D14.6", 7, 1);
    say(" Loading Gaussian .out file finished!");
}

}  // namespace varnok
