/*
 * Checks a cell given in Angstrom and degrees, then stores it in Bohr, builds its vectors and
 * marks the system periodic; a rejected cell leaves the state untouched.
 */
#include "structure/cell.hpp"

#include "core/console.hpp"
#include "core/geometry.hpp"
#include "core/state.hpp"
#include "core/units.hpp"

namespace varnok {

bool store_cell(double a, double b, double c, double alpha, double beta, double gamma, const std::string& what,
                bool placeholder_is_none) {
    // All six numbers must match exactly, so a cell that differs in any one is kept.
    if (placeholder_is_none && a == 1.0 && b == 1.0 && c == 1.0 && alpha == 90.0 && beta == 90.0 && gamma == 90.0) {
        say(" Note: The cell of " + what +
            " is the placeholder 1 x 1 x 1 Angstrom written for non-periodic systems, so it is regarded as no cell");
        return false;
    }
    // The test is negated so that NaN lengths are rejected too.
    if (!(a > 0.0 && b > 0.0 && c > 0.0)) {
        say(" Note: The cell of " + what + " has a length that is not positive, so it is regarded as no cell");
        return false;
    }
    State& s = st();
    s.asize = a / units::b2a;
    s.bsize = b / units::b2a;
    s.csize = c / units::b2a;
    s.alpha = alpha;
    s.beta = beta;
    s.gamma = gamma;
    abc2cellv(what);
    s.ifpbc = 3;
    return true;
}

}  // namespace varnok
