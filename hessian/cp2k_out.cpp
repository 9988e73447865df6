// CP2K vibrational-analysis output: " VIB| Hessian in cartesian coordinates".
// CP2K prints that matrix mass-weighted: element (i, j) divided by
// sqrt(m_i m_j) (masses in electron masses) and multiplied by 1e6. It is
// weighted back here, so that st().hess is in Hartree/Bohr^2 like every
// other loader's.
#include <cmath>

#include "core/console.hpp"
#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"
#include "hessian/loadhess.hpp"

namespace varnok {

void unweight_cp2k_hessian(Matrix& h) {
    const State& s = st();
    const int n = s.ncenter();
    std::vector<double> sqm(static_cast<std::size_t>(3 * n));
    for (int i = 1; i <= n; ++i) {
        const int z = s.a[i].index;
        const double m = (z >= 0 && z <= nelesupp ? atmwei[static_cast<std::size_t>(z)] : 0.0) * units::amu2me;
        for (int k = 0; k < 3; ++k) sqm[static_cast<std::size_t>(3 * (i - 1) + k)] = std::sqrt(m);
    }
    for (int j = 1; j <= h.cols(); ++j)
        for (int i = 1; i <= h.rows(); ++i)
            h(i, j) *= sqm[static_cast<std::size_t>(i - 1)] * sqm[static_cast<std::size_t>(j - 1)] * 1e-6;
}

void loadcp2khess_out(const std::string& path) {
    State& s = st();
    TextFile f(path);
    if (!loclabel(f, "Hessian in cartesian coordinates"))
        fatal_stop({" Error: Unable to find \"Hessian in cartesian coordinates\" from this file!",
                    " Press ENTER button to exit"});
    const int n3 = 3 * s.ncenter();
    s.hess = Matrix(n3, n3);
    readmatgau(f, s.hess, false, "f13.6", 12, 2);
    unweight_cp2k_hessian(s.hess);
    say(" Loading CP2K .out file finished!");
}

}  // namespace varnok
