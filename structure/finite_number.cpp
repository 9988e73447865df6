#include "structure/finite_number.hpp"

#include <cmath>

#include "core/data_number.hpp"

namespace varnok {

double finite_number(double v, const std::string& what, const std::string& where) {
    // A number that is not finite is refused before its field is looked at,
    // so any field gives the message.
    if (!std::isfinite(v)) checked_number(v, v, "(f8.3)", false, what, where);
    return v;
}

}  // namespace varnok
