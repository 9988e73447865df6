// ORCA .hess files: "$atoms" (symbol, mass, x, y, z in Bohr) and "$hessian"
// (dimension, then blocks of five columns, rows read in free format).
#include <algorithm>

#include "core/console.hpp"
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

}  // namespace

void loadorcahess(const std::string& path) {
    State& s = st();
    TextFile f(path);

    find_or_fail(f, "$atoms");
    f.skip_lines(1, "\"$atoms\" in file " + path);
    int natm = 0;
    ListReader(f, "atom count in file " + path) >> natm;
    check_hess_size(path, "number of atoms", natm, s.ncenter());
    for (int i = 1; i <= natm; ++i) {
        std::string sym;
        double mass = 0;
        AtomRec& a = s.a[i];
        ListReader(f, "atom " + std::to_string(i) + " of \"$atoms\" in file " + path) >> sym >> mass >> a.x >> a.y >> a.z;
        const int k = orca_element(sym);
        if (k > 0) a.index = k;
    }

    find_or_fail(f, "$hessian");
    f.skip_lines(1, "\"$hessian\" in file " + path);
    int n = 0;
    ListReader(f, "Hessian dimension in file " + path) >> n;
    check_hess_size(path, "Hessian dimension", n, 3LL * s.ncenter());
    s.hess = Matrix(n, n);
    std::string line;
    for (int c0 = 1; c0 <= n; c0 += 5) {
        const int c1 = std::min(n, c0 + 4);
        f.skip_lines(1, "block header of \"$hessian\" in file " + path);
        for (int r = 1; r <= n; ++r) {
            if (!f.next_line(line))
                throw InputError("The Hessian in file " + path + " ends before row " + std::to_string(r) +
                                 " of columns " + std::to_string(c0) + "-" + std::to_string(c1));
            if (line.size() > 200) line.resize(200);
            const std::string_view rest = line.size() > 9 ? std::string_view(line).substr(9) : std::string_view();
            ListReader rd(rest, "row " + std::to_string(r) + " of the Hessian in " + f.where());
            for (int c = c0; c <= c1; ++c) rd >> s.hess(r, c);
        }
    }
    say(" Loading ORCA .hess file finished!");
    say(" Note: Equilibrium geometry parameters given later will be calculated based on the coordinates in the .hess file");
}

}  // namespace varnok
