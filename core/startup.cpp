/*
 * Runs the start of a program run. It sets the processor's floating-point modes, reads varnok.ini
 * and gives its thread count to the linear-algebra library. It then loads the structure file named
 * by the first argument or typed in, and builds connectivity, neighbour lists, angles and
 * dihedrals through the hooks. The steps share the state through st(), and their order matters:
 * radii become Bohr before anything is loaded, and the file type set by load_structure decides
 * whether connectivity is generated. run_program then runs the main menu and gives exit status 1
 * when an output write failed.
 */
#include <cstdlib>
#include <string>

#if defined(__SSE__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

#include "core/atom_listing.hpp"
#include "core/console.hpp"
#include "core/errors.hpp"
#include "core/filekind.hpp"
#include "core/format.hpp"
#include "core/hooks.hpp"
#include "core/menu.hpp"
#include "core/output/held_signals.hpp"
#include "core/settings.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"

extern "C" void openblas_set_num_threads(int);

namespace varnok {

namespace {

void flush_denormals() {
#if defined(__SSE__)
    // On SSE builds, tiny (denormal) results and inputs are taken as zero from here on; other
    // builds keep the default modes.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#endif
}

void worker_stack_note() {
    // The stack size is always this fixed value; the variable is only read to print a note when it
    // is unset or blank.
    st().ompstacksize = 200000000;
    const char* env = std::getenv("OMP_STACKSIZE");
    std::string v = env ? std::string(env).substr(0, 200) : std::string();
    if (trim(v).empty()) {
        say("");
        say(" Note: OMP_STACKSIZE environment variable has not been set. If Varnok does not work normally, "
            "please set it using for example \"export OMP_STACKSIZE=200000000\"");
    }
}

void banner() {
    say(" Varnok: A tool of generating forcefield parameters and GROMACS topology file");
    say(" Project page: https://varnok.example.org");
    say(" Written by the Varnok developers");
    say(std::string(" ") + std::string(rtrim(versionstr)) + "  Release date: " + releasedate);
}

void ask_structure_path() {
    State& s = st();
    say("");
    say(" Input path of .mol2/pdb/pqr file, e.g. D:\\pinecrest\\Vardel\\Oktra_Lunesse.mol2");
    say(" Note: For common molecule systems, .mol2 should be used");
    const std::string what = "the path of the structure file";
    // The argument, found as given, still loses its quote marks.
    s.geomfilepath = s.geomfilepath.empty() ? con().path(what, remove_quotemark) : remove_quotemark(s.geomfilepath);
    // The loop ends only with a readable file; each failure prints the message and asks again.
    while (!readable_file(s.geomfilepath, " Cannot find the file, input again!", input_again))
        s.geomfilepath = con().path(what, remove_quotemark);
}

void load_structure() {
    State& s = st();
    Hooks& h = hooks();
    say("");
    const std::string& p = s.geomfilepath;
    // The type is chosen by the first of ".mol2", ".pdb" and ".pqr" found anywhere in the path, in
    // that order, not by its ending. So "a.pdb.mol2" is read as .mol2, and so is
    // "x.mol2dir/a.pdb".
    if (p.find(".mol2") != std::string::npos) {
        say(" Loading atom information and connectivity from .mol2 file...");
        s.ifiletype = 1;
        call_hook(h.readmol2);
    } else if (p.find(".pdb") != std::string::npos) {
        say(" Loading atom information from .pdb file...");
        s.ifiletype = 2;
        call_hook(h.readpdb_pqr, 0);
    } else if (p.find(".pqr") != std::string::npos) {
        say(" Loading atom information including atomic charge from .pqr file...");
        s.ifiletype = 3;
        call_hook(h.readpdb_pqr, 1);
    } else {
        fatal_stop({" Error: Unable to determine file type!", " Press ENTER button to exit"});
    }
}

void show_cell() {
    State& s = st();
    if (s.ifpbc <= 0) return;
    say("");
    say(" Cell information");
    say(" In Angstrom:");
    const Vec3* v[3] = {&s.cellv1, &s.cellv2, &s.cellv3};
    // ifpbc gives the number of cell vectors shown, at most three. Vectors held in Bohr are
    // printed in Angstrom.
    for (int k = 1; k <= s.ifpbc && k <= 3; ++k) {
        const Vec3& c = *v[k - 1];
        std::string spec = "(\" Cell vector " + std::to_string(k) +
                           ",  X=\",f11.5,\"  Y=\",f11.5,\"  Z=\",f11.5,\"  Norm:\",f11.5)";
        say(fmt(spec, c[0] * units::b2a, c[1] * units::b2a, c[2] * units::b2a, norm(c) * units::b2a));
    }
    // Cell lengths and angles are derived only for a full three-dimensional cell.
    if (s.ifpbc == 3) {
        s.asize = norm(s.cellv1) * units::b2a;
        s.bsize = norm(s.cellv2) * units::b2a;
        s.csize = norm(s.cellv3) * units::b2a;
        s.alpha = vecang(s.cellv2, s.cellv3);
        s.beta = vecang(s.cellv1, s.cellv3);
        s.gamma = vecang(s.cellv1, s.cellv2);
        say(fmt("(\" Cell angles:  Alpha=\",f9.4,\"  Beta=\",f9.4,\"  Gamma=\",f9.4,\" degree\")", s.alpha, s.beta,
                s.gamma));
    }
}

}  // namespace

void startup(int argc, char** argv) {
    State& s = st();
    flush_denormals();
    // The radii are converted in place, so this may run only once per state; reset_state puts them
    // back in Angstrom.
    for (auto& r : s.covr) r /= units::b2a;
    loadini();
    worker_stack_note();
    {
        // Threads the library starts now hold the signals that end the program.
        SignalsHeld held;
        // This must come after loadini, because nthreads is read from varnok.ini.
        openblas_set_num_threads(s.set.nthreads);
    }

    // A path left from before is dropped. An argument that is too long or not readable is also
    // cleared, so ask_structure_path prompts instead.
    s.geomfilepath.clear();
    if (argc > 1) {
        s.geomfilepath = std::string(rtrim(argv[1]));
        if (!path_fits(s.geomfilepath, "The path you specified in argument") ||
            !readable_file(s.geomfilepath, " Error: Unable to find the input file you specified in argument"))
            s.geomfilepath.clear();
    }
    banner();
    call_hook(hooks().setbondcrit);
    ask_structure_path();
    load_structure();
    show_cell();
    // Only .pdb and .pqr need their connectivity generated; .mol2 files bring it with them.
    if (s.ifiletype == 2 || s.ifiletype == 3) call_hook(hooks().genconnmat);
    call_hook(hooks().genneighlist);
    list_atoms();
    say("");
    say(" Generating angles and dihedrals according to connectivity...");
    call_hook(hooks().genall_ang_dih);
}

int run_program(int argc, char** argv) {
    startup(argc, argv);
    main_menu();
    // A run in which an output file could not be written does not end as a
    // success, though it went on.
    return output_failed() ? 1 : 0;
}

}  // namespace varnok
