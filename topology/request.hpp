// Main-menu choices 1 (.top and .itp) and 3 (.rtp): atom types, the
// bonded-parameter mode, the rigid region, the Hessian and the library as the
// mode needs them, the output paths, the writing.
#pragma once

namespace varnok {

// itype 1: .top and .itp; 2: .rtp.
void topology_request(int itype);

}  // namespace varnok
