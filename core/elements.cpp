#include "core/elements.hpp"

namespace varnok {

// Strips the blank padding, so "H " gives "H" while "Cl" stays.
std::string_view elesym(int index) {
    std::string_view s = ind2name[static_cast<std::size_t>(index)];
    return s.back() == ' ' ? s.substr(0, 1) : s;
}

}  // namespace varnok
