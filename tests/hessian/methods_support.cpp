/*
 * Puts atoms, term lists, internal coordinates and Hessians straight into the shared state st(),
 * so force-constant tests can run without the program's own readers. load_molecule calls set_atoms
 * first, which starts from reset_state; then set_bonds, which sizes its neighbour table from
 * ncenter(), measures angles at the stored positions and finishes with set_ric; the Hessian comes
 * last. bond_row, angle_row and numeric_row give one internal coordinate's derivative over all 3N
 * Cartesians, and set_model_hessian turns weighted rows into st().hess. move_rigidly and renumber
 * change the atoms and the Hessian together, so tests can compare results before and after.
 */
#include "tests/hessian/methods_support.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>

#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"
#include "tests/support/run_program.hpp"

namespace varnok::mtest {

// Field index takes the element index and x, y, z take the position exactly as passed, in Bohr.
void set_atoms(const std::vector<std::pair<int, Vec3>>& atoms) {
    reset_state();
    State& s = st();
    s.a.clear();
    for (const auto& [el, p] : atoms) {
        AtomRec r;
        r.index = el;
        r.x = p[0];
        r.y = p[1];
        r.z = p[2];
        s.a.push_back(r);
    }
}

// Rebuilds the internal-coordinate lists in the order bonds, angles, dihedrals. Each ricatm entry
// is padded with zeros to four atoms, and ricnatm holds how many of them are used, so it must be
// called again after any change to the term lists.
void set_ric() {
    State& s = st();
    s.ricatm.clear();
    s.ricnatm.clear();
    for (const auto& b : s.bond) {
        s.ricatm.push_back({b[0], b[1], 0, 0});
        s.ricnatm.push_back(2);
    }
    for (const auto& g : s.angle) {
        s.ricatm.push_back({g[0], g[1], g[2], 0});
        s.ricnatm.push_back(3);
    }
    for (const auto& d : s.dih) {
        s.ricatm.push_back(d);
        s.ricnatm.push_back(4);
    }
}

// Angles and dihedrals are derived only from this bond list, so positions must already be set
// because the dihedral filter measures angles. nb has n + 1 slots so that atom numbers 1..n index
// it directly, and slot 0 stays empty.
void set_bonds(const std::vector<std::array<int, 2>>& bonds) {
    State& s = st();
    const int n = s.ncenter();
    s.bond.clear();
    s.angle.clear();
    s.dih.clear();
    std::vector<std::vector<int>> nb(static_cast<std::size_t>(n + 1));
    for (const auto& b : bonds) {
        s.bond.push_back(b);
        nb[static_cast<std::size_t>(b[0])].push_back(b[1]);
        nb[static_cast<std::size_t>(b[1])].push_back(b[0]);
    }
    // With sorted partner lists each angle is written with the lower partner first, and each pair
    // appears once: a centre with partners {3,2} gives {2,c,3}, and k partners give k(k-1)/2
    // angles.
    for (auto& v : nb) std::sort(v.begin(), v.end());
    for (int c = 1; c <= n; ++c) {
        const auto& v = nb[static_cast<std::size_t>(c)];
        for (std::size_t p = 0; p < v.size(); ++p)
            for (std::size_t q = p + 1; q < v.size(); ++q) s.angle.push_back({v[p], c, v[q]});
    }
    // Around each bond b0-b1 this pairs every other partner a of b0 with every other partner d of
    // b1. d == a is skipped because that would close a three-membered ring. A dihedral is skipped
    // when either of its angles is within 1 degree of straight, since it is undefined there.
    for (const auto& b : bonds) {
        for (int a : nb[static_cast<std::size_t>(b[0])]) {
            if (a == b[1]) continue;
            for (int d : nb[static_cast<std::size_t>(b[1])]) {
                if (d == b[0] || d == a) continue;
                if (atomang(a, b[0], b[1]) > 179.0 || atomang(b[0], b[1], d) > 179.0) continue;
                s.dih.push_back({a, b[0], b[1], d});
            }
        }
    }
    set_ric();
}

// Reads the .xyz count, then discards the rest of that line and the comment line with the two
// getlines. Coordinates are divided by b2a to turn Angstrom into Bohr.
void load_molecule(const std::string& name) {
    std::ifstream xyz(test::test_data("methods/" + name + ".xyz"));
    if (!xyz) throw std::runtime_error("no xyz file for " + name);
    int n = 0;
    xyz >> n;
    std::string rest;
    std::getline(xyz, rest);
    std::getline(xyz, rest);
    std::vector<std::pair<int, Vec3>> atoms;
    for (int i = 0; i < n; ++i) {
        std::string el;
        Vec3 p{};
        xyz >> el >> p[0] >> p[1] >> p[2];
        for (double& c : p) c /= units::b2a;
        atoms.push_back({elename2idx(el), p});
    }
    set_atoms(atoms);

    std::ifstream mol2(test::test_data("methods/" + name + ".mol2"));
    std::string line;
    bool inbond = false;
    std::vector<std::array<int, 2>> bonds;
    // A "@<TRIPOS>" header switches parsing on only for the BOND section. Each bond line gives its
    // id and two atom indices, and any later columns are ignored.
    while (std::getline(mol2, line)) {
        if (line.rfind("@<TRIPOS>", 0) == 0) {
            inbond = line.find("BOND") != std::string::npos;
            continue;
        }
        if (!inbond || trim(line).empty()) continue;
        std::istringstream ls(line);
        int id = 0, i = 0, j = 0;
        ls >> id >> i >> j;
        bonds.push_back({i, j});
    }
    set_bonds(bonds);

    std::ifstream hf(test::test_data("methods/" + name + ".hessian"));
    std::getline(hf, line);
    Matrix h(3 * n, 3 * n);
    // The file is read with i running fastest, so each run of 3n numbers fills one column. A short
    // file throws instead of leaving zeros in the matrix.
    for (int j = 1; j <= 3 * n; ++j)
        for (int i = 1; i <= 3 * n; ++i)
            if (!(hf >> h(i, j))) throw std::runtime_error("short hessian file for " + name);
    st().hess = h;
    st().hess_loaded = true;
}

// The derivative of the distance is the unit vector u from j to i on atom i and -u on atom j, and
// zero on every other atom.
Row bond_row(int i, int j) {
    Row r(static_cast<std::size_t>(3 * st().ncenter()), 0.0);
    const Vec3 u = getunitvec(atompos(i) - atompos(j));
    for (int t = 0; t < 3; ++t) {
        r[static_cast<std::size_t>(3 * (i - 1) + t)] = u[t];
        r[static_cast<std::size_t>(3 * (j - 1) + t)] = -u[t];
    }
    return r;
}

Row angle_row(int a, int b, int c) {
    // Wilson's s vectors: s_a = (cos(t) e_a - e_c) / (R_a sin(t)), likewise s_c,
    // s_b = -(s_a + s_c), with e_a, e_c unit vectors from b towards a and c.
    Row r(static_cast<std::size_t>(3 * st().ncenter()), 0.0);
    const Vec3 va = atompos(a) - atompos(b), vc = atompos(c) - atompos(b);
    const double ra = norm(va), rc = norm(vc);
    const Vec3 ea = (1.0 / ra) * va, ec = (1.0 / rc) * vc;
    // stt is sin(theta) taken from the cosine, so the angle must be bent: at 0 or 180 degrees stt
    // is zero.
    const double ct = dot(ea, ec), stt = std::sqrt(1.0 - ct * ct);
    const Vec3 sa = (1.0 / (ra * stt)) * (ct * ea - ec);
    const Vec3 sc = (1.0 / (rc * stt)) * (ct * ec - ea);
    for (int t = 0; t < 3; ++t) {
        r[static_cast<std::size_t>(3 * (a - 1) + t)] = sa[t];
        r[static_cast<std::size_t>(3 * (c - 1) + t)] = sc[t];
        // Setting s_b to -(s_a + s_c) makes the three blocks sum to zero, so a rigid translation
        // leaves the angle unchanged.
        r[static_cast<std::size_t>(3 * (b - 1) + t)] = -sa[t] - sc[t];
    }
    return r;
}

// Each Cartesian coordinate of each atom is shifted by +step and -step around its stored value c0,
// q is evaluated at both points and c0 is restored before the next coordinate. The restore matters
// because q reads the live positions. The entry is (qp - qm) / (2 step).
Row numeric_row(const std::function<double()>& q, double step) {
    State& s = st();
    Row r(static_cast<std::size_t>(3 * s.ncenter()), 0.0);
    for (int i = 1; i <= s.ncenter(); ++i) {
        for (int t = 0; t < 3; ++t) {
            double& c = t == 0 ? s.a[i].x : (t == 1 ? s.a[i].y : s.a[i].z);
            const double c0 = c;
            c = c0 + step;
            const double qp = q();
            c = c0 - step;
            const double qm = q();
            c = c0;
            r[static_cast<std::size_t>(3 * (i - 1) + t)] = (qp - qm) / (2 * step);
        }
    }
    return r;
}

Row dih_row(int a, int b, int c, int d) {
    return numeric_row([=] { return atomdih(a, b, c, d) * units::deg2rad; });
}

// Every term adds k r r^T, so terms accumulate. In the water test, two bond terms and one angle
// term sum into one Hessian, and each term is recovered as its own k by m2Seminario.
void set_model_hessian(const std::vector<std::pair<double, Row>>& terms) {
    const int n = 3 * st().ncenter();
    Matrix h(n, n);
    for (const auto& [k, r] : terms)
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i)
                h(i, j) += k * r[static_cast<std::size_t>(i - 1)] * r[static_cast<std::size_t>(j - 1)];
    st().hess = h;
    st().hess_loaded = true;
}

// Positions become R p + t. Each 3 x 3 block (bi, bj) of the 1-based Hessian becomes R H R^T, and
// the translation does not enter it.
void move_rigidly(const std::array<std::array<double, 3>, 3>& r, const Vec3& t) {
    State& s = st();
    for (auto& at : s.a) {
        const Vec3 p{at.x, at.y, at.z};
        Vec3 q{};
        for (int i = 0; i < 3; ++i) q[i] = r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2] + t[i];
        at.x = q[0];
        at.y = q[1];
        at.z = q[2];
    }
    const int n = s.ncenter();
    Matrix h(3 * n, 3 * n);
    for (int bi = 0; bi < n; ++bi)
        for (int bj = 0; bj < n; ++bj)
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q) {
                    double v = 0.0;
                    for (int k = 0; k < 3; ++k)
                        for (int l = 0; l < 3; ++l)
                            v += r[p][k] * s.hess(3 * bi + k + 1, 3 * bj + l + 1) * r[q][l];
                    h(3 * bi + p + 1, 3 * bj + q + 1) = v;
                }
    s.hess = h;
}

// Four standard-normal samples normalised to length 1 give a random unit quaternion (w, x, y, z).
// The returned matrix is that quaternion's rotation matrix, so it is orthogonal with determinant
// +1, and the same seed gives the same rotation.
std::array<std::array<double, 3>, 3> random_rotation(unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> nd;
    double w = nd(gen), x = nd(gen), y = nd(gen), z = nd(gen);
    const double l = std::sqrt(w * w + x * x + y * y + z * z);
    w /= l;
    x /= l;
    y /= l;
    z /= l;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

// perm[i - 1] is the new 1-based number of atom i and must be a permutation of 1..n: with {2, 1},
// atom 1 becomes atom 2. The Hessian block (i, j) moves to (p(i), p(j)).
void renumber(const std::vector<int>& perm) {
    State& s = st();
    const int n = s.ncenter();
    auto p = [&](int i) { return perm[static_cast<std::size_t>(i - 1)]; };
    Vec1<AtomRec> a(n);
    for (int i = 1; i <= n; ++i) a[p(i)] = s.a[i];
    s.a = a;
    Matrix h(3 * n, 3 * n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            for (int u = 1; u <= 3; ++u)
                for (int v = 1; v <= 3; ++v) h(3 * (p(i) - 1) + u, 3 * (p(j) - 1) + v) = s.hess(3 * (i - 1) + u, 3 * (j - 1) + v);
    s.hess = h;
    // Terms keep their atoms (renamed) but are listed in reverse order.
    auto remap = [&](auto& list) {
        // Zero entries are left as zero so that padding is not mapped. set_ric then rebuilds the
        // internal coordinates in the new reversed, relabelled order.
        std::reverse(list.begin(), list.end());
        for (auto& t : list)
            for (int& x : t)
                if (x != 0) x = p(x);
    };
    remap(s.bond);
    remap(s.angle);
    remap(s.dih);
    set_ric();
}

}  // namespace varnok::mtest
