// Distance-based bond perception and the neighbour lists.
#pragma once

namespace varnok {

// How candidate pairs are found. Both give the same bonds: every candidate is
// decided by atomdist (nearest image) against the window of its element pair.
enum class PairSearch {
    Auto,       // all pairs for small systems, cell list otherwise
    AllPairs,   // every pair i < j
    CellList,   // pairs from neighbouring grid cells only
};

// Builds st().connmat from distances (code 1 for bonded pairs) with the given
// search and thread count; prints nothing. Past an atom's 31st partner the
// search stops: rows are exact up to the first atom with more than maxneigh
// partners, and that atom's row holds all of them.
void perceive_bonds(PairSearch how, int nthreads);

// Start-up step for .pdb and .pqr: messages, then perceive_bonds(Auto, nthreads).
void genconnmat();

// st().neigh from connmat, ascending; more than maxneigh partners stops the run.
void genneighlist();

}  // namespace varnok
