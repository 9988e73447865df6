// Element-pair bond windows: covalent radii times bondcrit, overridden by bondcrit.dat.
#pragma once

namespace varnok {

// Fills st().elebondlow and st().elebondhigh (Bohr), then reads bondcrit.dat
// from the working folder when it exists. A bound that is not finite, as read
// or in Bohr, is an input error naming the line.
void setbondcrit();

}  // namespace varnok
