// ORCA .hess files: "$atoms" (symbol, mass, x, y, z in Bohr) and "$hessian"
// (dimension, then blocks of columns, each under a header line of its 0-based
// column numbers: five columns a block from ORCA 4 on, six in ORCA 3).
#include <cmath>
#include <vector>

#include "core/console.hpp"
#include "core/data_number.hpp"
#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/listread.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "hessian/loadhess.hpp"

namespace varnok {

namespace {

void find_or_fail(TextFile& f, const char* label) {
    if (!loclabel(f, label)) throw InputError(std::string("Unable to find \"") + label + "\" in file " + f.path());
}

// First element whose symbol is exactly sym (case-sensitive), 0 when none.
int orca_element(const std::string& sym) {
    for (int k = 1; k <= nelesupp; ++k)
        if (elesym(k) == rtrim(sym)) return k;
    return 0;
}

// Columns c0 to the returned last column (1-based) of the block whose header
// line is the next line: its numbers must run on from c0 - 1 (0-based) and
// stay within n.
int block_header(TextFile& f, int c0, int n) {
    std::string line;
    if (!f.next_line(line))
        throw InputError("The Hessian in file " + f.path() + " ends before the block header of column " +
                         std::to_string(c0));
    const int ncol = count_items(line);
    const auto bad = [&] {
        return InputError("Block header \"" + std::string(trim(line)) + "\" in " + f.where() +
                          " does not list the columns from " + std::to_string(c0 - 1) + " on");
    };
    if (ncol < 1 || ncol > n - c0 + 1) throw bad();
    ListReader rd(line, "block header of \"$hessian\"", f.where(), ListReader::Mode::Guarded);
    for (int k = 0; k < ncol; ++k) {
        int col = -1;
        rd >> col;
        if (!rd.ok() || col != c0 - 1 + k) throw bad();
    }
    return c0 + ncol - 1;
}

}  // namespace

void loadorcahess(const std::string& path) {
    State& s = st();
    TextFile f(path);

    find_or_fail(f, "$atoms");
    f.skip_lines(1, "\"$atoms\" in file " + path);
    int natm = 0;
    ListReader(f, "atom count in file " + path) >> natm;
    check_hess_size(path, "number of atoms", natm, s.ncenter());
    std::vector<HessAtom> atoms(static_cast<std::size_t>(natm));
    for (int i = 1; i <= natm; ++i) {
        std::string sym;
        double mass = 0;
        HessAtom& a = atoms[static_cast<std::size_t>(i - 1)];
        const std::string atom = "atom " + std::to_string(i) + " of \"$atoms\"";
        ListReader(f, atom + " in file " + path) >> sym >> mass >> a.pos[0] >> a.pos[1] >> a.pos[2];
        for (int k = 0; k < 3; ++k) finite_coordinate(a.pos[k], a.pos[k], k, " of " + atom, f.where());
        // A symbol that names no element leaves the structure's element.
        const int k = orca_element(sym);
        a.index = k > 0 ? k : s.a[i].index;
    }
    check_hess_atoms(path, atoms);

    find_or_fail(f, "$hessian");
    f.skip_lines(1, "\"$hessian\" in file " + path);
    int n = 0;
    ListReader(f, "Hessian dimension in file " + path) >> n;
    check_hess_size(path, "Hessian dimension", n, 3LL * s.ncenter());
    Matrix h(n, n);
    std::string line;
    for (int c0 = 1; c0 <= n;) {
        const int c1 = block_header(f, c0, n);
        for (int r = 1; r <= n; ++r) {
            if (!f.next_line(line))
                throw InputError("The Hessian in file " + path + " ends before row " + std::to_string(r) +
                                 " of columns " + std::to_string(c0) + "-" + std::to_string(c1));
            if (line.size() > 200) line.resize(200);
            ListReader rd(line, "row " + std::to_string(r) + " of the Hessian", f.where());
            int label = -1;
            rd >> label;
            if (label != r - 1)
                throw InputError("Row " + std::to_string(label) + " where row " + std::to_string(r - 1) +
                                 " was expected in " + f.where());
            for (int c = c0; c <= c1; ++c) {
                rd >> h(r, c);
                if (!std::isfinite(h(r, c)))
                    finite_number(h(r, c), "the Hessian element of row " + std::to_string(r) + ", column " +
                                               std::to_string(c), f.where());
            }
        }
        c0 = c1 + 1;
    }
    s.hess = std::move(h);
    say(" Loading ORCA .hess file finished!");
    say(" Note: Equilibrium geometry parameters given later will be calculated based on the coordinates in the .hess file");
    take_hess_atoms(atoms);
}

}  // namespace varnok
