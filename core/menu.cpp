/*
 * Runs the interactive main menu and its submenus. Each choice either changes the shared State
 * (the four scale factors, the method number) or calls slots of the Hooks table, and a choice
 * whose slots are empty does nothing, so the menu is shown again. main_menu loops until choice 0.
 * hessian_step prepares the Hessian that the chosen method needs before any parameters are
 * derived. An OutputError raised while writing is reported, and the loop goes on.
 */
#include "core/menu.hpp"

#include <cmath>

#include "core/console.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/hooks.hpp"
#include "core/listread.hpp"
#include "core/output/outputs.hpp"
#include "core/state.hpp"

namespace varnok {

namespace {

void show_main_menu() {
    const State& s = st();
    say("");
    say("     ============================== Varnok ==============================");
    // The comparison is exact, so the label reads Default only when all four factors equal 1.0.
    bool dflt = s.bkfac == 1.0 && s.akfac == 1.0 && s.dkfac == 1.0 && s.ikfac == 1.0;
    say(std::string(" -2 Set scale factor for derived force constants, current: ") + (dflt ? "Default" : "Customized"));
    say(" -1 Select method for deriving rigid parameters: " + method_name(s.k_method));
    say(" 0 Exit program");
    say(" 1 Generate GROMACS topology file");
    say(" 2 Generate GROMACS .gro file");
    say(" 3 Generate GROMACS .rtp file");
    say(" 4 Generate .gjf file (for visualizing connectivity in GaussView)");
    say(" 5 Derive rigid parameter for specific bond/angle/dihedral");
    say(" 6 Derive rigid parameters for all bonds, angles and dihedrals");
    say(" 7 Assign atomic charges");
    say(" 10 Other functions");
}

// A scale factor that is not finite would make every k it scales NaN or
// Infinity, a negative one would make it negative: refused, and the prompt
// is shown again. A zero typed as -0 is taken as 0.
double read_factor(const std::string& prompt) {
    say(prompt);
    while (true) {
        double v = read_real("the scale factor");
        if (!std::isfinite(v)) {
            say(" Error: The scale factor must be a finite number, nothing has been changed");
        } else if (v < 0) {
            say(" Error: The scale factor must not be negative, nothing has been changed");
        } else {
            return v == 0 ? 0.0 : v;
        }
        say(prompt);
    }
}

void scale_factor_menu() {
    State& s = st();
    say(" Note: The derived k based on Hessian will be multiplied by the scale factor set in this interface. For "
        "example, if you want to make dihedrals more rigid so that their equilibrium coordinates could be better "
        "maintained during simulation, you can set the factor for dihedrals to a value larger than 1.0");
    say(" Hint: If you intend to make derived k maximally reproduce realistic frequencies approximated by quantum "
        "chemistry harmonic frequencies scaled by a factor of s, then scale factor for all k should be set to s^2");
    while (true) {
        say("");
        say(" 0 Return");
        say(fmt("(a,f8.4)", " 1: Set scale factor of k for bonds, current:", s.bkfac));
        say(fmt("(a,f8.4)", " 2: Set scale factor of k for angles, current:", s.akfac));
        say(fmt("(a,f8.4)", " 3: Set scale factor of k for dihedrals, current:", s.dkfac));
        say(fmt("(a,f8.4)", " 4: Set scale factor of k for impropers, current:", s.ikfac));
        say(" 5: Set scale factor of k for all terms");
        int isel = read_int("the choice of the scale-factor menu");
        if (isel == 0) return;
        if (isel >= 1 && isel <= 4) {
            double v = read_factor(" Input scale factor, e.g. 2.4");
            // The choice picks the factor by index isel-1 in the order bonds, angles, dihedrals,
            // impropers; choice 3, for example, sets dkfac.
            double* f[4] = {&s.bkfac, &s.akfac, &s.dkfac, &s.ikfac};
            *f[isel - 1] = v;
        } else if (isel == 5) {
            double v = read_factor(" Input scale factor, e.g. 0.96");
            s.bkfac = s.akfac = s.dkfac = s.ikfac = v;
        }
        // Done! is printed for every choice but 0, including an unknown number that changed
        // nothing.
        say(" Done!");
    }
}

void method_menu() {
    say(" Choose the Hessian-based method used for deriving rigid parameters");
    say(" 1 Seminario");
    say(" 2 Modified Seminario (mSeminario, J. Chem. Theory Comput., 14, 274)");
    say(" 3 The second modified Seminario by Tamsk (m2Seminario)");
    say(" 4 Diagonal elements of redundant internal coordinate Hessian (DRIH)");
    // A number without a method is refused and asked again.
    int k = read_int("the method number");
    // The loop accepts 1 through 5, and hessian_step treats 5 the same way as 1 to 3.
    while (k < 1 || k > 5) {
        say(" Error: Unable to recognize your input");
        k = read_int("the method number");
    }
    st().k_method = k;
}

void parameter_output_menu() {
    Hooks& h = hooks();
    // Without a genparm_all slot, the output choice is not even offered.
    if (!h.genparm_all) return;
    say("");
    say(" 1 Print parameters on screen");
    say(" 2 Export parameters to param.txt in current folder");
    int isel = read_int("the choice of the parameter-output menu");
    if (isel == 1) {
        OutText o;
        h.genparm_all(o);
        out() << o.str();
    } else if (isel == 2) {
        // write_file is handed the hook itself, which fills the file with the same text that
        // choice 1 prints.
        write_file("param.txt", h.genparm_all);
        say(" Done! Parameters have been exported to param.txt in current folder");
    }
}

void ric_output_menu() {
    Hooks& h = hooks();
    say(" 1 Show on screen");
    say(" 2 Output to RIC.txt in current folder");
    int isel = read_int("the choice of the output of internal coordinates");
    // The choice is read before the slot is tested, so even without an outric slot the input is
    // taken and nothing is shown.
    if (!h.outric) return;
    if (isel == 1) {
        OutText o;
        h.outric(o);
        out() << o.str();
    } else if (isel == 2) {
        write_file("RIC.txt", h.outric);
        say(" Outputting finished!");
    }
}

void further_functions_menu() {
    Hooks& h = hooks();
    while (true) {
        say("");
        say(" 0 Return");
        say(" 1 Export loaded Cartesian Hessian matrix to a file in a readable format");
        say(" 2 Generate and export redundant internal coordinate Hessian matrix to a file");
        say(" 3 Export Wilson B matrix and related matrices to a file");
        say(" 4 Show current redundant internal coordinates");
        int isel = read_int("the choice of the further-functions menu");
        // An OutputError from any choice is reported and the submenu is shown again; any other
        // exception leaves this loop.
        try {
            if (isel == 0) {
                return;
            } else if (isel == 1) {
                // Each choice runs only when all of its slots are set, so a Hessian is never
                // loaded that cannot then be written out.
                if (h.loadhess && h.outhess) {
                    h.loadhess();
                    h.outhess();
                }
            } else if (isel == 2) {
                if (h.loadhess && h.formhessric && h.outhessric) {
                    h.loadhess();
                    h.formhessric();
                    h.outhessric();
                }
            } else if (isel == 3) {
                if (h.formb && h.outbmat) {
                    h.formb();
                    h.outbmat();
                }
            } else if (isel == 4) {
                ric_output_menu();
            }
        } catch (const OutputError& e) {
            report_output_error(e);
        }
    }
}

// Runs one main-menu choice; false at choice 0.
bool run_choice(int isel) {
    Hooks& h = hooks();
    switch (isel) {
        case -2: scale_factor_menu(); break;
        case -1: method_menu(); break;
        case 0: return false;
        // Choices 1 and 3 share one hook and are told apart by itype, 1 for .top and .itp, 2 for
        // .rtp.
        case 1: call_hook(h.topology_request, 1); break;
        case 2: call_hook(h.outgro); break;
        case 3: call_hook(h.topology_request, 2); break;
        case 4: call_hook(h.outgjf); break;
        case 5:
            // The Hessian is loaded only when the slot that uses it exists.
            if (h.genparm_inter) {
                hessian_step();
                h.genparm_inter();
            }
            break;
        case 6:
            if (h.genparm_all) {
                hessian_step();
                parameter_output_menu();
            }
            break;
        case 7: call_hook(h.assign_atomcharge); break;
        case 10: further_functions_menu(); break;
        // An unknown number changes nothing, and the main menu is shown again.
        default: break;
    }
    return true;
}

}  // namespace

void hessian_step() {
    Hooks& h = hooks();
    int k = st().k_method;
    // Methods 1, 2, 3 and 5 need only the Cartesian Hessian; method 4 (DRIH) also needs the
    // redundant internal coordinate Hessian formed from it; any other value loads nothing.
    if (k == 1 || k == 2 || k == 3 || k == 5) {
        call_hook(h.loadhess);
    } else if (k == 4) {
        call_hook(h.loadhess);
        call_hook(h.formhessric);
    }
}

void main_menu() {
    while (true) {
        show_main_menu();
        // A line naming a .chg file is a path, so the line is taken whole.
        const std::string line = con().path("the main-menu choice");
        try {
            // A line holding .chg anywhere, such as mol.chg, goes whole to loadchg and is never
            // parsed as a number.
            if (line.find(".chg") != std::string::npos) {
                call_hook(hooks().loadchg, line);
                continue;
            }
            int isel = 0;
            // At most the first 200 characters are parsed, and only the first item is read, so a
            // line such as 2 3 runs choice 2.
            ListReader(std::string_view(line).substr(0, 200), "the main-menu choice") >> isel;
            if (!run_choice(isel)) return;
        } catch (const OutputError& e) {
            report_output_error(e);
        }
    }
}

}  // namespace varnok
