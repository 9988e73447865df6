#include "topology/register.hpp"

namespace varnok {

void register_topology(Hooks& h) {}

}  // namespace varnok
