/*
 * Derives bonded terms from the neighbour lists in st(): each neighbour pair gives one bond, each
 * pair of neighbours around a centre gives an angle, and each bond extended by a neighbour at both
 * ends gives a dihedral. genall_ang_dih runs these steps in that order, because dihedrals walk the
 * finished bond list. It then copies bonds, angles and kept dihedrals into the 1-based redundant
 * internal coordinate arrays.
 */
#include "structure/terms.hpp"

#include <algorithm>

#include "core/console.hpp"
#include "core/format.hpp"
#include "core/geometry.hpp"
#include "core/state.hpp"

namespace varnok {

namespace {

// Dihedral lists this long are not sorted; lindih is sorted regardless.
constexpr int nosort_min = 10000;   // term lists this long are left in generation order

void gen_bonds(State& s) {
    say(" Determining bond list...");
    s.bond.clear();
    // j > i keeps each bond once with the lower index first, e.g. atoms 1 and 2, listed in each
    // other's neighbours, give only {1,2}.
    for (int i = 1; i <= s.ncenter(); ++i)
        for (int j : s.neigh[i])
            if (j > i) s.bond.push_back({i, j});
    say(fmt("(a,i10)", " Number of bonds:", s.nbond()));
}

void gen_angles(State& s) {
    say(" Determining angle list...");
    s.angle.clear();
    for (int c = 1; c <= s.ncenter(); ++c) {
        const auto& nb = s.neigh[c];
        // Each unordered neighbour pair of c makes one angle with c in the middle, so a centre
        // with 3 neighbours gives 3 angles and one with 4 gives 6.
        for (std::size_t l = 0; l < nb.size(); ++l)
            for (std::size_t m = l + 1; m < nb.size(); ++m) s.angle.push_back({nb[l], c, nb[m]});
    }
    say(fmt("(a,i10)", " Number of angles:", s.nangle()));
    if (s.nangle() >= nosort_min) say(" Number of angles is larger than 10000, sorting the terms is ignored");
}

void gen_dihedrals(State& s) {
    s.dih.clear();
    s.lindih.clear();
    if (s.set.iskipgendih == 1) {
        say(" Determining dihedral list is skipped because \"iskipgendih\" in varnok.ini has been set to 1");
        return;
    }
    say(" Determining dihedral list...");
    long nlinear = 0;
    for (const auto& b : s.bond) {
        const int j = b[0], k = b[1];
        for (int i : s.neigh[j]) {
            if (i == k) continue;
            for (int l : s.neigh[k]) {
                if (l == j || l == i) continue;
                // An angle within 1 degree of 180 at either inner atom sends the term to lindih
                // instead of dih.
                const bool linear = 180.0 - atomang(i, j, k) < 1.0 || 180.0 - atomang(j, k, l) < 1.0;
                if (linear) ++nlinear;
                auto& list = linear ? s.lindih : s.dih;
                // The term is written so that its last atom is the larger end index, reversing
                // i-j-k-l to l-k-j-i when needed, so its orientation does not depend on which end
                // was reached first.
                if (l > i)
                    list.push_back({i, j, k, l});
                else
                    list.push_back({l, k, j, i});
            }
        }
    }
    if (nlinear > 0) say(fmt("(i9,a)", nlinear, " dihedrals deviate from linear less than 1 degree, they are ignored"));
    say(fmt("(a,i10)", " Number of dihedrals:", s.ndih()));
    if (s.ndih() < nosort_min)
        std::sort(s.dih.begin(), s.dih.end());
    else
        say(" Number of dihedrals is larger than 10000, sorting the terms is ignored");
    std::sort(s.lindih.begin(), s.lindih.end());
}

void gen_ric(State& s) {
    // Rows run bonds, then angles, then dihedrals, counted 1-based through r; lindih terms get no
    // row, and unused atom slots stay 0.
    const int nric = s.nbond() + s.nangle() + s.ndih();
    s.ricnatm = Vec1<int>(nric);
    s.ricatm = Vec1<std::array<int, 4>>(nric, {0, 0, 0, 0});
    int r = 0;
    for (const auto& b : s.bond) {
        ++r;
        s.ricnatm[r] = 2;
        s.ricatm[r] = {b[0], b[1], 0, 0};
    }
    for (const auto& a : s.angle) {
        ++r;
        s.ricnatm[r] = 3;
        s.ricatm[r] = {a[0], a[1], a[2], 0};
    }
    for (const auto& d : s.dih) {
        ++r;
        s.ricnatm[r] = 4;
        s.ricatm[r] = d;
    }
}

}  // namespace

void genall_ang_dih() {
    State& s = st();
    gen_bonds(s);
    gen_angles(s);
    gen_dihedrals(s);
    gen_ric(s);
}

}  // namespace varnok
