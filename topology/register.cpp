/*
 * Points the topology_request hook at this module's topology_request function.
 */
#include "topology/register.hpp"

#include "topology/request.hpp"

namespace varnok {

void register_topology(Hooks& h) { h.topology_request = topology_request; }

}  // namespace varnok
