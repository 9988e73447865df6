// Element-pair bond windows: covalent radii times bondcrit, overridden by bondcrit.dat.
#pragma once

namespace varnok {

// Fills st().elebondlow and st().elebondhigh (Bohr), then reads bondcrit.dat
// from the working folder when it exists.
void setbondcrit();

}  // namespace varnok
