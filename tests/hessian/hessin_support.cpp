/*
 * Loads test inputs and derives the values the Hessian tests compare against. `atoms_from_xyz`
 * resets the shared state and fills it with an xyz geometry. `frequencies` reads that geometry
 * back from the state, so it must run after the atoms matching the Hessian are loaded.
 * `xtb_frequencies` filters and sorts a reference list so it can be compared element by element
 * with the output of `frequencies`. `read_plain_matrix` and `maxdiff` load and compare plain
 * matrices.
 */
#include "tests/hessian/hessin_support.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "core/elements.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"
#include "hessian/linalg.hpp"
#include "tests/support/run_program.hpp"

namespace varnok::htest {

void atoms_from_xyz(const std::string& rel) {
    reset_state();
    std::ifstream f(test::test_data(rel));
    if (!f) throw std::runtime_error("missing test file " + rel);
    int n = 0;
    f >> n;
    std::string line;
    // The first getline ends the count line and the second skips the comment line, so the atom
    // records start next.
    std::getline(f, line);
    std::getline(f, line);
    State& s = st();
    for (int i = 0; i < n; ++i) {
        std::string sym;
        AtomRec a;
        f >> sym >> a.x >> a.y >> a.z;
        a.index = elename2idx(sym);
        // Dividing by units::b2a converts the file's Angstrom coordinates into the state's length
        // unit.
        a.x /= units::b2a;
        a.y /= units::b2a;
        a.z /= units::b2a;
        s.a.push_back(a);
    }
}

std::vector<double> frequencies(const Matrix& hess) {
    const State& s = st();
    const int n = s.ncenter(), n3 = 3 * n;
    std::vector<double> sqm(static_cast<std::size_t>(n3));
    double mtot = 0;
    Vec3 com{0, 0, 0};
    for (int i = 1; i <= n; ++i) {
        const double m = atmwei[static_cast<std::size_t>(s.a[i].index)];
        // Each atom's sqrt(mass) is repeated for x, y and z; atom i (1-based) and axis k map to
        // slot 3(i-1)+k.
        for (int k = 0; k < 3; ++k) sqm[static_cast<std::size_t>(3 * (i - 1) + k)] = std::sqrt(m);
        mtot += m;
        com = com + m * atompos(i);
    }
    com = (1.0 / mtot) * com;
    // Translations and rotations in mass-weighted coordinates, orthonormalised.
    std::vector<std::vector<double>> basis;
    // Modes 0 to 2 are translations along x, y and z; modes 3 to 5 are rotations e × r about the
    // centre of mass, each weighted by sqrt(mass).
    for (int mode = 0; mode < 6; ++mode) {
        std::vector<double> v(static_cast<std::size_t>(n3));
        for (int i = 1; i <= n; ++i) {
            const Vec3 r = atompos(i) - com;
            Vec3 d{0, 0, 0};
            if (mode < 3) {
                d[static_cast<std::size_t>(mode)] = 1;
            } else {
                Vec3 e{0, 0, 0};
                e[static_cast<std::size_t>(mode - 3)] = 1;
                d = crossprod_raw(e, r);
            }
            for (int k = 0; k < 3; ++k) {
                const std::size_t c = static_cast<std::size_t>(3 * (i - 1) + k);
                v[c] = d[static_cast<std::size_t>(k)] * sqm[c];
            }
        }
        // Gram-Schmidt removes the parts along the vectors already accepted.
        for (const auto& b : basis) {
            double p = 0;
            for (std::size_t c = 0; c < v.size(); ++c) p += b[c] * v[c];
            for (std::size_t c = 0; c < v.size(); ++c) v[c] -= p * b[c];
        }
        double len = 0;
        for (double x : v) len += x * x;
        len = std::sqrt(len);
        // For a linear molecule the rotation about the axis vanishes, so the basis holds five
        // vectors and 3N-5 frequencies remain.
        if (len < 1e-6) continue;   // linear molecule
        for (double& x : v) x /= len;
        basis.push_back(v);
    }
    Matrix p(n3, n3);
    // P = I - Σ b bᵀ projects out translations and rotations.
    for (int i = 1; i <= n3; ++i) p(i, i) = 1;
    for (const auto& b : basis)
        for (int j = 1; j <= n3; ++j)
            for (int i = 1; i <= n3; ++i)
                p(i, j) -= b[static_cast<std::size_t>(i - 1)] * b[static_cast<std::size_t>(j - 1)];
    Matrix mw(n3, n3);
    for (int j = 1; j <= n3; ++j)
        for (int i = 1; i <= n3; ++i)
            mw(i, j) = 0.5 * (hess(i, j) + hess(j, i)) / (sqm[static_cast<std::size_t>(i - 1)] * sqm[static_cast<std::size_t>(j - 1)]);
    const Matrix proj = matmul(p, matmul(mw, p));
    std::vector<double> w;
    if (eig_symmetric(proj, w) != 0) throw std::runtime_error("dsyev failed");
    // cm^-1 per sqrt(Hartree / (Bohr^2 amu))
    const double eh = 4.3597447222071e-18, a0 = 5.29177210903e-11, amu = 1.66053906660e-27, c = 2.99792458e10;
    // sqrt(Hartree/(Bohr² amu)) gives an angular frequency in s⁻¹, and dividing by 2πc in cm/s
    // turns it into wavenumbers.
    const double conv = std::sqrt(eh / (a0 * a0 * amu)) / (2 * units::pi * c);
    std::vector<double> f;
    // A negative eigenvalue becomes a negative, imaginary-mode frequency.
    for (double x : w) f.push_back(x < 0 ? -std::sqrt(-x) * conv : std::sqrt(x) * conv);
    // Drop the projected modes: the ones of smallest magnitude.
    std::vector<double> byabs = f;
    std::sort(byabs.begin(), byabs.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    // Dropping the basis.size() smallest magnitudes leaves, for water, 9 − 6 = 3 frequencies.
    byabs.erase(byabs.begin(), byabs.begin() + static_cast<long>(basis.size()));
    std::sort(byabs.begin(), byabs.end());
    return byabs;
}

std::vector<double> xtb_frequencies(const std::string& rel) {
    std::ifstream f(test::test_data(rel));
    std::string line;
    std::vector<double> v;
    while (std::getline(f, line)) {
        // Blank lines and lines starting with '$' or '#' carry no mode.
        if (line.empty() || line[0] == '$' || line[0] == '#') continue;
        std::istringstream ls(line);
        int mode = 0;
        std::string w1;
        ls >> mode >> w1;
        double freq = 0;
        // With a symmetry label the frequency is the next word.
        if (w1 == "a" || std::isalpha(static_cast<unsigned char>(w1[0]))) ls >> freq;
        else freq = std::stod(w1);
        // The near-zero translation and rotation modes are left out, matching what `frequencies`
        // drops.
        if (std::fabs(freq) > 1e-6) v.push_back(freq);
    }
    std::sort(v.begin(), v.end());
    return v;
}

Matrix read_plain_matrix(const std::string& rel, int n) {
    std::ifstream f(test::test_data(rel));
    if (!f) throw std::runtime_error("missing test file " + rel);
    Matrix m(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) f >> m(i, j);
    // A single check after the loop catches a short or unparsable file, since any failed read
    // leaves the stream failed.
    if (!f) throw std::runtime_error("short matrix in " + rel);
    return m;
}

double maxdiff(const Matrix& a, const Matrix& b) {
    // Infinity makes any tolerance comparison fail when the shapes differ.
    if (a.rows() != b.rows() || a.cols() != b.cols()) return std::numeric_limits<double>::infinity();
    double d = 0;
    for (int j = 1; j <= a.cols(); ++j)
        for (int i = 1; i <= a.rows(); ++i) d = std::max(d, std::fabs(a(i, j) - b(i, j)));
    return d;
}

}  // namespace varnok::htest
