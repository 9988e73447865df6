// Gaussian formatted checkpoint files (.fch, .fchk): atoms, coordinates and the
// lower triangle of "Cartesian Force Constants".
#include <vector>

#include "core/console.hpp"
#include "core/data_number.hpp"
#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "hessian/loadhess.hpp"

namespace varnok {

namespace {

// Throws InputError for a missing label. The force-constant section further on uses fatal_stop
// instead.
void find_or_fail(TextFile& f, const char* label) {
    if (!loclabel(f, label)) throw InputError(std::string("Unable to find \"") + label + "\" in file " + f.path());
}

}  // namespace

void loadgauhess_fch(const std::string& path) {
    State& s = st();
    TextFile f(path);

    find_or_fail(f, "Atomic numbers");
    std::string line;
    f.next_line(line);
    // The atom count follows the last '=' on the label line, as in "Atomic numbers  I  N=  3".
    const std::size_t eq = line.rfind('=');
    int natm = 0;
    ListReader(eq == std::string::npos ? std::string_view() : std::string_view(line).substr(eq + 1),
               "atom count of " + f.where())
        >> natm;
    // The count must match the loaded structure before any atom is read.
    check_hess_size(path, "number of atoms", natm, s.ncenter());
    std::vector<HessAtom> atoms(static_cast<std::size_t>(natm));
    {
        ListReader r(f, "atomic numbers in file " + path);
        for (HessAtom& a : atoms) {
            int z = 0;
            r >> z;
            // Checked before z is used as an element index.
            if (z < 0 || z > nelesupp)
                throw InputError("Atomic number " + std::to_string(z) + " out of range in " + f.where());
            a.index = z;
        }
    }
    check_hess_atoms(path, atoms);

    find_or_fail(f, "Current cartesian coordinates");
    // loclabel leaves the label line unread, as the next_line above relies on, so it is skipped
    // here and the values start on the line after it.
    f.skip_lines(1, "coordinates in file " + path);
    {
        ListReader r(f, "coordinates in file " + path);
        for (std::size_t i = 0; i < atoms.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                double& x = atoms[i].pos[k];
                r >> x;
                // The coordinates are kept without any unit conversion.
                finite_coordinate(x, x, k, " of atom " + std::to_string(i + 1), f.where());
            }
    }

    if (!loclabel(f, "Cartesian Force Constants"))
        fatal_stop({" Error: Unable to find \"Cartesian Force Constants\" from this file!",
                    " The fch/fchk file must be produced by \"freq\" task", " Press ENTER button to exit"});
    f.skip_lines(1, "force constants in file " + path);
    const int n3 = 3 * natm;
    Matrix h(n3, n3);
    // Lower triangle row by row, (5(1pe16.8)): five 16-column fields per line.
    int r = 1, c = 1;
    // Lower triangle including the diagonal: 3 atoms give n3 = 9 and 9*10/2 = 45 values, which
    // fill nine lines of five.
    const long long total = static_cast<long long>(n3) * (n3 + 1) / 2;
    long long done = 0;
    std::string_view v;
    while (done < total) {
        if (!f.next_view(v))
            throw InputError("The force constants in file " + path + " end after " + std::to_string(done) + " of " +
                             std::to_string(total) + " values");
        for (int k = 0; k < 5 && done < total; ++k) {
            const std::string what = "force constant " + std::to_string(done + 1) + " in " + f.where();
            // Values are cut from fixed 16-character fields rather than split on blanks, so a line
            // too short for field k throws.
            const std::size_t start = static_cast<std::size_t>(16 * k);
            if (start + 16 > v.size()) throw InputError("Missing value of " + what);
            const double x = fixed_real(v.substr(start, 16), 8, what);
            h(r, c) = x;
            h(c, r) = x;
            ++done;
            // The walk goes (1,1), (2,1), (2,2), (3,1), ...: once c passes r, the next row starts.
            // Each value is mirrored to keep h symmetric.
            if (++c > r) {
                ++r;
                c = 1;
            }
        }
    }
    // The Hessian is stored before take_hess_atoms replaces the structure's coordinates with those
    // read from this file.
    s.hess = std::move(h);
    say(" Loading .fch/fchk file finished!");
    say(" Note: Equilibrium geometry parameters given later will be calculated based on the coordinates in the .fch/fchk file");
    take_hess_atoms(atoms);
}

}  // namespace varnok
