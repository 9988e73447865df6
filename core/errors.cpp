#include "core/errors.hpp"

#include "core/console.hpp"

namespace varnok {

void fatal_stop(std::initializer_list<std::string> lines) {
    for (const auto& l : lines) say(l);
    con().pause();
    throw FatalStop();
}

}  // namespace varnok
