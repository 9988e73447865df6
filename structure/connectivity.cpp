#include "structure/connectivity.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/console.hpp"
#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/geometry.hpp"
#include "core/parallel.hpp"
#include "core/state.hpp"

namespace varnok {

namespace {

constexpr int allpairs_max = 2000;   // Auto: all pairs up to this many atoms

bool valid_element(int e) { return e >= 1 && e <= nelesupp; }

// The bond test of a pair i < j: nearest-image distance inside the element-pair window.
bool bonded(const State& s, int i, int j) {
    int ei = s.a[i].index, ej = s.a[j].index;
    if (!valid_element(ei) || !valid_element(ej)) return false;
    double d = atomdist(i, j);
    return s.elebondlow(ei, ej) <= d && d <= s.elebondhigh(ei, ej);
}

// Largest upper bound among the element pairs present that can bond at all;
// negative when no pair can.
double max_cutoff(const State& s) {
    std::array<bool, nelesupp + 1> present{};
    for (const AtomRec& at : s.a)
        if (valid_element(at.index)) present[static_cast<std::size_t>(at.index)] = true;
    double cut = -1.0;
    for (int e1 = 1; e1 <= nelesupp; ++e1) {
        if (!present[static_cast<std::size_t>(e1)]) continue;
        for (int e2 = e1; e2 <= nelesupp; ++e2) {
            if (!present[static_cast<std::size_t>(e2)]) continue;
            double lo = s.elebondlow(e1, e2), hi = s.elebondhigh(e1, e2);
            if (hi >= 0.0 && lo <= hi) cut = std::max(cut, hi);
        }
    }
    return cut;
}

// Atoms binned into a grid whose cells are at least the cutoff wide in every
// direction, so that every pair within the cutoff (through any periodic image)
// lies in the same or in adjacent cells. With a cell the grid spans the unit
// cell in fractional coordinates and wraps around.
class Grid {
public:
    bool build(const State& s, double cut) {
        const int n = s.ncenter();
        periodic_ = s.ifpbc > 0;
        std::array<double, 3> width{};   // extent along each axis: fractional with a cell, Bohr without
        std::array<double, 3> span{};    // distance between the grid's faces along each axis, Bohr
        if (periodic_) {
            const Vec3 &v1 = s.cellv1, &v2 = s.cellv2, &v3 = s.cellv3;
            double vol = dot(v1, crossprod_raw(v2, v3));
            if (!(std::abs(vol) > 1e-12)) return false;
            recip_ = {(1.0 / vol) * crossprod_raw(v2, v3), (1.0 / vol) * crossprod_raw(v3, v1),
                      (1.0 / vol) * crossprod_raw(v1, v2)};
            for (int k = 0; k < 3; ++k) {
                width[k] = 1.0;
                span[k] = 1.0 / norm(recip_[k]);
            }
        } else {
            lo_ = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
            std::array<double, 3> hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
            for (const AtomRec& at : s.a) {
                Vec3 p{at.x, at.y, at.z};
                if (!finite(p)) continue;
                for (int k = 0; k < 3; ++k) {
                    lo_[k] = std::min(lo_[k], p[k]);
                    hi[k] = std::max(hi[k], p[k]);
                }
            }
            for (int k = 0; k < 3; ++k) {
                if (!(hi[k] >= lo_[k])) lo_[k] = hi[k] = 0.0;
                width[k] = hi[k] - lo_[k];
                span[k] = width[k];
            }
        }
        // Cells a little wider than the cutoff, so rounding cannot hide a pair.
        double cell = cut * (1.0 + 1e-6) + 1e-6;
        std::array<double, 3> nd{};
        for (int k = 0; k < 3; ++k) nd[k] = std::max(1.0, std::floor(span[k] / cell));
        const double maxcells = 2.0 * n + 64.0;
        while (nd[0] * nd[1] * nd[2] > maxcells) {
            double f = std::cbrt(maxcells / (nd[0] * nd[1] * nd[2]));
            for (int k = 0; k < 3; ++k) nd[k] = std::max(1.0, std::floor(nd[k] * f));
        }
        for (int k = 0; k < 3; ++k) {
            nc_[k] = static_cast<int>(nd[k]);
            scale_[k] = width[k] > 0.0 ? nd[k] / width[k] : 0.0;
        }

        span_ = span;
        const std::size_t ncell = static_cast<std::size_t>(nc_[0]) * nc_[1] * nc_[2];
        cellof_.assign(static_cast<std::size_t>(n) + 1, -1);
        if (periodic_) frac_.assign(static_cast<std::size_t>(n) + 1, Vec3{});
        first_.assign(ncell + 1, 0);
        for (int i = 1; i <= n; ++i) {
            Vec3 p = atompos(i);
            if (!finite(p)) continue;   // never within any distance of anything
            if (periodic_)
                for (int k = 0; k < 3; ++k) frac_[static_cast<std::size_t>(i)][k] = dot(recip_[k], p);
            std::array<int, 3> c = cell_of(p);
            cellof_[static_cast<std::size_t>(i)] = flat(c[0], c[1], c[2]);
            ++first_[static_cast<std::size_t>(cellof_[static_cast<std::size_t>(i)]) + 1];
        }
        for (std::size_t c = 0; c < ncell; ++c) first_[c + 1] += first_[c];
        members_.assign(static_cast<std::size_t>(first_[ncell]), 0);
        std::vector<int> fill(first_.begin(), first_.end() - 1);
        for (int i = 1; i <= n; ++i) {
            int c = cellof_[static_cast<std::size_t>(i)];
            if (c >= 0) members_[static_cast<std::size_t>(fill[static_cast<std::size_t>(c)]++)] = i;
        }
        return true;
    }

    // True when no periodic image of atom j lies within dist of atom i: along each
    // cell axis the nearest image is at least |df - round(df)| times the distance
    // between that axis' faces away (a lower bound; with rounding margin).
    bool surely_beyond(int i, int j, double dist) const {
        if (!periodic_) return false;
        const Vec3 &fi = frac_[static_cast<std::size_t>(i)], &fj = frac_[static_cast<std::size_t>(j)];
        const double lim = dist + 1e-9 * (1.0 + std::abs(dist));
        for (int k = 0; k < 3; ++k) {
            double df = fj[k] - fi[k];
            if (std::abs(df - std::nearbyint(df)) * span_[k] > lim) return true;
        }
        return false;
    }

    // Calls f(j) for every atom j of the cells around atom i (its own included),
    // each once, until f returns false.
    template <class F>
    void for_near(int i, F&& f) const {
        int c = cellof_[static_cast<std::size_t>(i)];
        if (c < 0) return;
        std::array<int, 3> ci{c / (nc_[1] * nc_[2]), (c / nc_[2]) % nc_[1], c % nc_[2]};
        std::array<std::array<int, 3>, 3> near{};
        std::array<int, 3> nnear{};
        for (int k = 0; k < 3; ++k) {
            for (int d = -1; d <= 1; ++d) {
                int x = ci[k] + d;
                if (periodic_) {
                    x = ((x % nc_[k]) + nc_[k]) % nc_[k];
                } else if (x < 0 || x >= nc_[k]) {
                    continue;
                }
                bool dup = false;
                for (int m = 0; m < nnear[k]; ++m) dup = dup || near[k][m] == x;
                if (!dup) near[k][nnear[k]++] = x;
            }
        }
        for (int a = 0; a < nnear[0]; ++a)
            for (int b = 0; b < nnear[1]; ++b)
                for (int g = 0; g < nnear[2]; ++g) {
                    std::size_t cc = static_cast<std::size_t>(flat(near[0][a], near[1][b], near[2][g]));
                    for (int m = first_[cc]; m < first_[cc + 1]; ++m)
                        if (!f(members_[static_cast<std::size_t>(m)])) return;
                }
    }

private:
    static bool finite(const Vec3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

    int flat(int a, int b, int c) const { return (a * nc_[1] + b) * nc_[2] + c; }

    std::array<int, 3> cell_of(const Vec3& p) const {
        std::array<int, 3> c{};
        for (int k = 0; k < 3; ++k) {
            double t;
            if (periodic_) {
                double fr = dot(recip_[k], p);
                t = (fr - std::floor(fr)) * scale_[k];
            } else {
                t = (p[k] - lo_[k]) * scale_[k];
            }
            if (!(t >= 0.0)) t = 0.0;
            t = std::min(std::floor(t), static_cast<double>(nc_[k] - 1));
            c[k] = static_cast<int>(t);
        }
        return c;
    }

    bool periodic_ = false;
    std::array<Vec3, 3> recip_{};
    Vec3 lo_{};
    std::array<int, 3> nc_{1, 1, 1};
    std::array<double, 3> scale_{};
    std::array<double, 3> span_{};
    std::vector<Vec3> frac_;     // fractional coordinates of each atom (1-based), with a cell
    std::vector<int> cellof_;    // flat cell of each atom (1-based), -1 when not binned
    std::vector<int> first_;     // start of each cell in members_
    std::vector<int> members_;   // atoms ordered by cell
};

// Bonded partners j > i of every atom i. A list stops at maxneigh + 1 entries
// (cut[i] set): such an atom has more partners than its neighbour slots hold.
std::vector<std::vector<int>> upper_partners(PairSearch how, int nthreads, std::vector<char>& cut) {
    const State& s = st();
    const int n = s.ncenter();
    std::vector<std::vector<int>> up(static_cast<std::size_t>(n) + 1);
    cut.assign(static_cast<std::size_t>(n) + 1, 0);
    double cutoff = max_cutoff(s);
    if (cutoff < 0.0 || n < 2) return up;
    if (how == PairSearch::Auto) how = n <= allpairs_max ? PairSearch::AllPairs : PairSearch::CellList;

    Grid grid;
    if (how == PairSearch::CellList && !grid.build(s, cutoff)) how = PairSearch::AllPairs;
    const std::size_t full = static_cast<std::size_t>(maxneigh) + 1;

    if (how == PairSearch::AllPairs) {
        parallel_for(1, n, nthreads, [&](int i) {
            auto& row = up[static_cast<std::size_t>(i)];
            for (int j = i + 1; j <= n && row.size() < full; ++j)
                if (bonded(s, i, j)) row.push_back(j);
            cut[static_cast<std::size_t>(i)] = row.size() == full;
        });
    } else {
        parallel_for(1, n, nthreads, [&](int i) {
            auto& row = up[static_cast<std::size_t>(i)];
            const int ei = s.a[i].index;
            grid.for_near(i, [&](int j) {
                if (j <= i) return true;
                const int ej = s.a[j].index;
                if (valid_element(ei) && valid_element(ej) && grid.surely_beyond(i, j, s.elebondhigh(ei, ej)))
                    return true;
                if (bonded(s, i, j)) row.push_back(j);
                return row.size() < full;
            });
            cut[static_cast<std::size_t>(i)] = row.size() == full;
            std::sort(row.begin(), row.end());
        });
    }
    return up;
}

// Gives atom i all its upper partners, each with i in its own row, so that
// the count of the atom named for having too many partners is its true one.
void complete_row(int i) {
    State& s = st();
    const int n = s.ncenter();
    auto& row = s.connmat.row(i);
    row.erase(std::upper_bound(row.begin(), row.end(), std::pair<int, std::int16_t>{i, 0},
                               [](const auto& a, const auto& b) { return a.first < b.first; }),
              row.end());
    for (int j = i + 1; j <= n; ++j) {
        if (!bonded(s, i, j)) continue;
        row.push_back({j, std::int16_t{1}});
        auto& other = s.connmat.row(j);
        auto at = std::lower_bound(other.begin(), other.end(), i,
                                   [](const auto& pc, int k) { return pc.first < k; });
        if (at == other.end() || at->first != i) other.insert(at, {i, std::int16_t{1}});
    }
}

}  // namespace

void perceive_bonds(PairSearch how, int nthreads) {
    State& s = st();
    const int n = s.ncenter();
    std::vector<char> cut;
    std::vector<std::vector<int>> up = upper_partners(how, nthreads, cut);
    s.connmat.reset(n);
    // Rows stay ascending: atom i receives its lower partners before its upper ones.
    for (int i = 1; i <= n; ++i) {
        for (int j : up[static_cast<std::size_t>(i)]) {
            s.connmat.row(i).push_back({j, std::int16_t{1}});
            s.connmat.row(j).push_back({i, std::int16_t{1}});
        }
        std::vector<int>().swap(up[static_cast<std::size_t>(i)]);
    }
    // Atoms before the first one with too many partners have every partner
    // (their lists were never cut), so that one holds all its lower partners.
    for (int i = 1; i <= n; ++i) {
        if (static_cast<int>(s.connmat.row(i).size()) <= maxneigh) continue;
        if (cut[static_cast<std::size_t>(i)]) complete_row(i);
        break;
    }
}

void genconnmat() {
    say(" Generating connectivity matrix...");
    say(fmt("(a,f5.3,a)",
            " Note: If distance between two atoms is smaller than sum of their covalent radii multiplied by ",
            st().set.bondcrit,
            ", then they are regarded as bonded; but the criterion for specific element pairs can be defined via "
            "bondcrit.dat"));
    perceive_bonds(PairSearch::Auto, st().set.nthreads);
}

void genneighlist() {
    State& s = st();
    const int n = s.ncenter();
    s.neigh = Vec1<std::vector<int>>(n);
    say("");
    say(" Generating neighbouring list...");
    if (s.connmat.size() != n) s.connmat.reset(n);
    parallel_for(1, n, s.set.nthreads, [&](int i) {
        const auto& row = s.connmat.row(i);
        if (static_cast<int>(row.size()) > maxneigh) return;
        auto& nb = s.neigh[i];
        nb.reserve(row.size());
        for (const auto& [j, code] : row)
            if (code != 0) nb.push_back(j);
    });
    for (int i = 1; i <= n; ++i) {
        int cnt = 0;
        for (const auto& pc : s.connmat.row(i)) cnt += pc.second != 0 ? 1 : 0;
        if (cnt > maxneigh) {
            fatal_stop({" Error: Atom " + std::to_string(i) + " (" + std::string(elesym(s.a[i].index)) + ") has " +
                            std::to_string(cnt) + " bonded partners, but at most " + std::to_string(maxneigh) +
                            " are supported. Please check the structure and the bond criteria",
                        " Press ENTER button to exit"});
        }
    }
}

}  // namespace varnok
