/*
 * Builds a synthetic alkane into the global state from scratch and reads memory figures for the
 * benchmarks. The steps run in a fixed order: the state is reset, every atom is placed and its
 * bonds recorded, the connectivity matrix is sized and filled, and only then are the neighbour and
 * term lists made from it.
 */
#include "bench/alkane.hpp"

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry.hpp"
#include "core/state.hpp"
#include "core/units.hpp"
#include "structure/connectivity.hpp"
#include "structure/terms.hpp"

namespace varnok::bench {

void build_alkane(int nc) {
    reset_state();
    State& s = st();
    // Bond lengths are converted from Angstrom to Bohr, and half is half the tetrahedral angle in
    // radians.
    const double dcc = 1.54 / units::b2a, dch = 1.09 / units::b2a, half = 109.47 / 2 * units::deg2rad;
    // Carbon k lies at x = k·dcc·sin(half), and y takes turns between 0 and dcc·cos(half). ((k %
    // 2) + 2) % 2 keeps the parity at 0 or 1 even for k = -1, so the phantom neighbour cpos(-1)
    // lies on the zigzag like cpos(1).
    auto cpos = [&](int k) { return Vec3{k * dcc * std::sin(half), (((k % 2) + 2) % 2) * dcc * std::cos(half), 0.0}; };
    auto add = [&](int el, const Vec3& p) {
        AtomRec r;
        r.index = el;
        r.x = p[0];
        r.y = p[1];
        r.z = p[2];
        s.a.push_back(r);
        // The atom count after the push is what the bond list stores for the new atom.
        return s.ncenter();
    };
    std::vector<std::pair<int, int>> bonds;
    std::vector<int> c(static_cast<std::size_t>(nc));
    for (int k = 0; k < nc; ++k) c[static_cast<std::size_t>(k)] = add(6, cpos(k));
    for (int k = 0; k + 1 < nc; ++k) bonds.push_back({c[static_cast<std::size_t>(k)], c[static_cast<std::size_t>(k + 1)]});
    for (int k = 0; k < nc; ++k) {
        const Vec3 p = cpos(k);
        // At the chain ends these vectors point to the phantom positions k - 1 = -1 and k + 1 =
        // nc.
        const Vec3 e1 = getunitvec(cpos(k - 1) - p), e2 = getunitvec(cpos(k + 1) - p);
        // u points away from both carbon neighbours, bisecting the outside of the C-C-C angle.
        const Vec3 u = getunitvec(-1.0 * (e1 + e2));
        for (double sgn : {1.0, -1.0}) {
            // The two hydrogens are tilted 54.75 degrees above and below the chain plane around u,
            // giving an H-C-H angle near 109.5 degrees.
            const Vec3 d = std::cos(54.75 * units::deg2rad) * u + Vec3{0, 0, sgn * std::sin(54.75 * units::deg2rad)};
            bonds.push_back({c[static_cast<std::size_t>(k)], add(1, p + dch * d)});
        }
        // Each end carbon gets a third hydrogen, placed along the bond to its phantom neighbour,
        // which gives 3 nc + 2 atoms.
        if (k == 0) bonds.push_back({c[0], add(1, p + dch * e1)});
        if (k == nc - 1) bonds.push_back({c[static_cast<std::size_t>(k)], add(1, p + dch * e2)});
    }
    // The matrix is sized only after all atoms exist.
    s.connmat.reset(s.ncenter());
    for (const auto& [i, j] : bonds) s.connmat.set(i, j, 1);
    genneighlist();
    genall_ang_dih();
}

long status_kb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace varnok::bench
