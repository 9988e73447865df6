// The field a charge must fit: the narrowest it gets in [ atoms ] (the .rtp's
// f11.8; the .itp has f14.8).
#pragma once
#include <string>
#include <string_view>

#include "core/data_number.hpp"

namespace varnok {

inline constexpr std::string_view charge_field = "(f11.8)";

// What keeps the charge q of an atom, read at where, out of [ atoms ] ("a
// number that is not finite (NaN) in the charge of atom 3 (file x, line 3)"),
// or an empty text.
inline std::string charge_fault(double q, int atom, const std::string& where) {
    const std::string fault = number_fault(q, q, charge_field);
    if (fault.empty()) return fault;
    return fault + " in the charge of atom " + std::to_string(atom) + " (" + where + ")";
}

}  // namespace varnok
