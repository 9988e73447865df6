// Gaussian output: the last printed "Force constants in Cartesian coordinates",
// with the atoms of the last "Input orientation:" (or "Z-Matrix orientation:")
// block before it, the orientation the force constants are printed in.
#include <vector>

#include "core/console.hpp"
#include "core/data_number.hpp"
#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/listread.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"
#include "hessian/loadhess.hpp"

namespace varnok {

namespace {

constexpr std::string_view fclabel = "Force constants in Cartesian coordinates";

bool has(std::string_view line, std::string_view text) { return line.find(text) != std::string_view::npos; }

bool is_rule(std::string_view line) { return trim(line).substr(0, 3) == "---"; }

// The atoms of the orientation block whose label line is the next line:
// a rule, the column headings, a rule, one line per centre (number, atomic
// number, [atomic type,] x, y, z in Angstrom), a rule. Dummy atoms (atomic
// number -1) are no centres of the Hessian and are passed over.
std::vector<HessAtom> read_orientation(TextFile& f) {
    const std::string what = "orientation block in file " + f.path();
    const auto unexpected = [&] { return InputError("Unexpected line in the orientation block at " + f.where()); };
    f.skip_lines(1, what);
    std::string_view line;
    int nrule = 0;
    for (int k = 0; nrule < 2; ++k) {
        if (!f.next_view(line)) throw InputError("The " + what + " ends early");
        if (is_rule(line)) ++nrule;
        else if (nrule == 0 || k > 4) throw unexpected();
    }
    std::vector<HessAtom> atoms;
    while (true) {
        if (!f.next_view(line)) throw InputError("The " + what + " ends early");
        if (is_rule(line)) break;
        const int nitem = count_items(line);
        if (nitem != 5 && nitem != 6) throw unexpected();
        ListReader rd(line, "centre of the orientation block", f.where());
        int z = 0;
        HessAtom a;
        rd.skip() >> z;
        if (nitem == 6) rd.skip();
        rd >> a.pos[0] >> a.pos[1] >> a.pos[2];
        if (z == -1) continue;
        if (z < 0 || z > nelesupp)
            throw InputError("Atomic number " + std::to_string(z) + " out of range in " + f.where());
        a.index = z;
        for (int k = 0; k < 3; ++k)
            a.pos[k] = finite_coordinate(a.pos[k], a.pos[k] / units::b2a, k,
                                         " of centre " + std::to_string(atoms.size() + 1), f.where());
        atoms.push_back(a);
    }
    return atoms;
}

}  // namespace

void loadgauhess_out(const std::string& path) {
    State& s = st();
    TextFile f(path);
    // Lines (from 1) of the last force-constant section and of the last
    // orientation block before it.
    std::size_t nsection = 0, fcline = 0, orient = 0, fcorient = 0;
    std::string_view line;
    while (f.next_view(line)) {
        if (!line.empty() && line[0] == ';') continue;
        if (has(line, "Input orientation:") || has(line, "Z-Matrix orientation:")) {
            orient = f.lineno();
        } else if (has(line, fclabel)) {
            ++nsection;
            fcline = f.lineno();
            fcorient = orient;
        }
    }
    if (nsection == 0)
        fatal_stop({" Error: Unable to find \"Force constants in Cartesian coordinates\" from this file!",
                    " Press ENTER button to exit"});
    if (nsection > 1)
        say(" Note: " + std::to_string(nsection) +
            " sections of \"Force constants in Cartesian coordinates\" are found in this file, the last one is used");
    if (fcorient == 0)
        fatal_stop({" Error: Unable to find \"Input orientation:\" or \"Z-Matrix orientation:\" before the force "
                    "constants in this file!",
                    " The coordinates of the force constants are needed", " Press ENTER button to exit"});

    f.seek_line(fcorient);
    const std::vector<HessAtom> atoms = read_orientation(f);
    check_hess_size(path, "number of atoms", static_cast<long long>(atoms.size()), s.ncenter());
    check_hess_atoms(path, atoms);

    f.seek_line(fcline);
    const int n3 = 3 * s.ncenter();
    Matrix h(n3, n3);
    readmatgau(f, h, true, "D14.6", 7, 1);
    s.hess = std::move(h);
    say(" Loading Gaussian .out file finished!");
    say(" Note: Equilibrium geometry parameters given later will be calculated based on the coordinates in the .out file");
    take_hess_atoms(atoms);
}

}  // namespace varnok
