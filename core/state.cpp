/*
 * Defines the run's single State, the method names and the sparse bond table. Each ConnMat row
 * stays sorted by partner index, so lookups and changes use binary search, and a pair is stored
 * only with a nonzero code. make_state builds the state with the covalent radii copied in
 * Angstrom; reset_state rebuilds it the same way.
 */
#include "core/state.hpp"

#include <algorithm>

#include "core/elements.hpp"

namespace varnok {

const char* const versionstr = "Varnok 1.0.0";
const char* const releasedate = "2026-Dec-16";
const std::array<const char*, 5> methodname = {"Seminario", "mSeminario", "m2Seminario", "DRIH", "ITLH"};

std::string method_name(int k) {
    // k counts from 1: method 2 is methodname[1], "mSeminario".
    if (k >= 1 && k <= 5) return methodname[static_cast<std::size_t>(k - 1)];
    return "(unknown)";
}

namespace {
auto find_partner(std::vector<std::pair<int, std::int16_t>>& row, int j) {
    return std::lower_bound(row.begin(), row.end(), j, [](const auto& p, int v) { return p.first < v; });
}
}  // namespace

std::int16_t ConnMat::operator()(int i, int j) const {
    const auto& r = row(i);
    auto it = std::lower_bound(r.begin(), r.end(), j, [](const auto& p, int v) { return p.first < v; });
    return (it != r.end() && it->first == j) ? it->second : std::int16_t{0};
}

void ConnMat::set_one(int i, int j, std::int16_t code) {
    auto& r = row(i);
    auto it = find_partner(r, j);
    bool present = it != r.end() && it->first == j;
    // Writing 0 erases the entry, so absent and zero mean the same. Inserting at the lower bound
    // keeps the row ascending.
    if (code == 0) {
        if (present) r.erase(it);
    } else if (present) {
        it->second = code;
    } else {
        r.insert(it, {j, code});
    }
}

void ConnMat::set(int i, int j, std::int16_t code) {
    set_one(i, j, code);
    // A diagonal pair is stored only once.
    if (i != j) set_one(j, i, code);
}

namespace {
State make_state() {
    State s;
    for (std::size_t k = 0; k < s.covr.size(); ++k) s.covr[k] = covr_angstrom[k];
    return s;
}
State g_state = make_state();
}  // namespace

State& st() { return g_state; }

void reset_state() { g_state = make_state(); }

}  // namespace varnok
