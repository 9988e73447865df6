/*
 * Asks for a Hessian file when none is loaded yet and hands it to the loader for its format,
 * chosen by the path's extension and, for .out files, by the program that wrote the output. The
 * loaders share the checks here: check_hess_size and check_hess_atoms stop the program unless the
 * file's atoms match the loaded structure in count, order and element. take_hess_atoms then copies
 * the file's coordinates into the structure and warns about bonds they stretch.
 */
#include "hessian/loadhess.hpp"

#include "core/console.hpp"
#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/filekind.hpp"
#include "core/format.hpp"
#include "core/geometry.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"

namespace varnok {

namespace {

// Stem + ".fch" or ".fchk" beside the structure file; empty when neither exists.
std::string default_fch() {
    const std::string& g = st().geomfilepath;
    const std::size_t dot = g.rfind('.');
    // With no dot, or a dot only at the first position, the stem is empty.
    const std::string stem = (dot == std::string::npos || dot == 0) ? std::string() : g.substr(0, dot);
    for (const char* ext : {".fch", ".fchk"}) {
        const std::string p = stem + ext;
        const PathKind kind = path_kind(p);
        // .fch is tried before .fchk. A path that exists but is not a regular file prints an
        // error, and the next extension is tried.
        if (kind == PathKind::Regular) return p;
        if (kind == PathKind::Special) say(" Error: " + not_regular(p));
    }
    return {};
}

bool has(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }

[[noreturn]] void unidentified() {
    fatal_stop({" Error: Unable to identify file type according to file extension!", " Press ENTER button to exit program"});
}

}  // namespace

void check_hess_size(const std::string& path, const std::string& what, long long infile, long long expected) {
    // Equal counts pass. A file with 5 atoms for a 6-atom structure stops the program.
    if (infile == expected) return;
    fatal_stop({" Error: The " + what + " in " + path + " is " + std::to_string(infile) +
                    ", but the loaded structure needs " + std::to_string(expected) + "!",
                " The Hessian file must belong to the loaded structure, with the same atoms in the same order",
                " Press ENTER button to exit"});
}

void check_hess_atoms(const std::string& path, const std::vector<HessAtom>& atoms) {
    const State& s = st();
    // File atom k (from 0) is compared with structure atom k+1 (from 1), element by element.
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        const int i = static_cast<int>(k) + 1;
        const int want = s.a[i].index, got = atoms[k].index;
        if (got == want) continue;
        fatal_stop({" Error: Atom " + std::to_string(i) + " in " + path + " is " + std::string(elesym(got)) +
                        ", but atom " + std::to_string(i) + " of the loaded structure is " +
                        std::string(elesym(want)) + "!",
                    " The Hessian file must belong to the loaded structure, with the same atoms in the same order",
                    " Press ENTER button to exit"});
    }
}

void take_hess_atoms(const std::vector<HessAtom>& atoms) {
    State& s = st();
    // Bond lengths under the old coordinates, so the warning below fires only for bonds that newly
    // exceed their criterion.
    std::vector<double> before;
    before.reserve(static_cast<std::size_t>(s.nbond()));
    for (const auto& b : s.bond) before.push_back(atomdist(b[0], b[1]));
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        AtomRec& a = s.a[static_cast<int>(k) + 1];
        a.index = atoms[k].index;
        a.x = atoms[k].pos[0];
        a.y = atoms[k].pos[1];
        a.z = atoms[k].pos[2];
    }
    for (int n = 1; n <= s.nbond(); ++n) {
        const int i = s.bond[n][0], j = s.bond[n][1];
        const int ei = s.a[i].index, ej = s.a[j].index;
        // Bonds involving an atom with element index below 1 are skipped.
        if (ei < 1 || ej < 1) continue;
        const double high = s.elebondhigh(ei, ej), d = atomdist(i, j);
        // With a criterion of 1.9 Angstrom, a bond that goes from 1.5 to 2.0 is reported. One that
        // was already 2.1 before is not.
        if (d <= high || before[static_cast<std::size_t>(n - 1)] > high) continue;
        out() << fmt("(\" Warning: With the coordinates of the Hessian file, bond \",i0,\"(\",a,\")-\",i0,\"(\",a,"
                     "\") is \",f0.3,\" Angstrom long, beyond its bond criterion of \",f0.3,\" Angstrom\")",
                     i, elesym(ei), j, elesym(ej), d * units::b2a, high * units::b2a)
              << '\n';
    }
}

void loadhess() {
    State& s = st();
    // A loaded Hessian is kept, and the call returns at once.
    if (s.hess_loaded) return;
    say("");
    say(" Hessian matrix is needed next, but has not been loaded");
    say(" Please input path of .fch/fchk file of \"freq\" task of Gaussian");
    say("     or input path of .hess file of \"freq\" task of ORCA");
    say("     or input path of .out file of \"freq\" task of CP2K");
    say("     or input path of \"hessian\" file of \"--ohess\" task of xtb");
    say(" For example, D:\\pinecrest\\Ambergate\\Zirelle.fch");
    say(" Note: If .fch/fchk file has the same file path as loaded geometry file, you can directly press ENTER button to load it");
    std::string path;
    while (true) {
        path = con().path("path of the Hessian file");
        // An empty answer looks for an .fch/.fchk file beside the structure file, and asks again
        // when there is none.
        if (path.empty()) {
            path = default_fch();
            if (!path.empty()) {
                say(fmt("(' Found ',a)", path));
                break;
            }
            say(" Cannot find either .fch or .fchk file with same path as loaded geometry file, please directly input its path!");
            continue;
        }
        if (readable_file(path, " Cannot find the file, input again!", input_again)) break;
    }
    s.hessfilepath = path;

    // These are substring tests taken in order, so ".fchk" matches the ".fch" test, and a path
    // containing both ".fch" and ".out" goes to the fchk loader.
    if (has(path, ".fch")) {
        loadgauhess_fch(path);
    } else if (has(path, ".out")) {
        QcProg prog;
        {
            // The block closes the file before the loader opens it again.
            TextFile f(path);
            prog = outputprog(f);
        }
        if (prog == QcProg::Gaussian)
            loadgauhess_out(path);
        else if (prog == QcProg::Cp2k)
            loadcp2khess_out(path);
        else
            unidentified();
    } else if (has(path, ".hess")) {
        loadorcahess(path);
    } else {
        bool found;
        {
            TextFile f(path);
            found = loclabel(f, "$hessian");
        }
        // Any other extension is read as xtb output: the "$hessian" label must be present and
        // loadxtbhess must return true.
        if (!found || !loadxtbhess(path)) unidentified();
    }
    // Set only after a loader returns normally. When a loader stops or throws, the flag stays
    // false.
    s.hess_loaded = true;
}

}  // namespace varnok
