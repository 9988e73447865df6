// Shared pieces of the benchmarks: a synthetic alkane and memory readings.
#pragma once

namespace varnok::bench {

// Zigzag chain of nc carbons with two hydrogens each and one more at each end
// (3 nc + 2 atoms, Bohr), with its connectivity, neighbour and term lists.
void build_alkane(int nc);
// A value of /proc/self/status in kB ("VmRSS:", "VmHWM:").
long status_kb(const char* key);
// Resets the peak-RSS mark (VmHWM) to the current RSS.
void reset_peak();

}  // namespace varnok::bench
