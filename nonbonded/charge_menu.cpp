/*
 * Lets the user set the atomic charges of the shared state: computed by Orbisk or OpenBabel, typed
 * in by hand, or loaded from and saved to a .chg file. assign_atomcharge loops over the menu until
 * choice 0. Output errors from any choice are caught inside the loop and reported, so the menu
 * stays open. Each manual value is checked against the narrowest [ atoms ] charge field before any
 * atom is changed.
 */
#include "nonbonded/charge_menu.hpp"

#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/data_number.hpp"
#include "core/errors.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "nonbonded/charge_field.hpp"
#include "nonbonded/charge_listing.hpp"
#include "nonbonded/chg_file.hpp"
#include "nonbonded/openbabel_charges.hpp"
#include "nonbonded/orbisk.hpp"

namespace varnok {

namespace {


void show_menu() {
    say("");
    say("   ------------------------- Assign atomic charges -------------------------");
    say(" 0 Return");
    say(" 1 Assign EEM atomic charges via Orbisk");
    say(" 2 Assign Gasteiger atomic charges via Orbisk");
    say(" 5 Assign MMFF94 atomic charges via OpenBabel");
    say(" 9 Manually define atomic charge for specific atoms");
    say(" 10 Load atomic charges from .chg file of Orbisk");
    say(" 11 Export current atomic charges to .chg file");
}


}  // namespace

// Loops until "q": each round reads a selection, then one value, and gives it to every selected
// atom.
void manual_charges() {
    State& s = st();
    while (true) {
        say("");
        say(" Input indices of the atoms, for which the atomic charge will be set to a specific value, e.g. 3,9-12,17,19");
        say(" You can also input element name to choose atoms, e.g. Fe");
        say(" Input \"q\" can return, input \"p\" can print current atomic charges");
        std::string line = con().line("atom indices or element of the charges to set", 2000);
        // The line is searched, not compared, so any "q" anywhere returns and otherwise any "p"
        // prints the charges.
        if (line.find('q') != std::string::npos) return;
        if (line.find('p') != std::string::npos) {
            say(" Current atom charges:");
            show_charges();
            continue;
        }
        say(" Set to which value? e.g. 0.78");
        double value = read_real("atomic charge value");
        // An empty fault text means the value fits (f11.8). Otherwise the message is shown and the
        // round starts over, with no atom changed.
        const std::string fault = number_fault(value, value, charge_field);
        if (!fault.empty()) {
            say(" Error: This charge cannot be written to [ atoms ]: " + fault + ", no atomic charge has been changed");
            continue;
        }
        // A leading digit means an index list such as "3,9-12". Otherwise the line, padded or cut
        // to 2 characters, is looked up as an element name, and every atom of that element is set.
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
            for (int i : selected_atoms(line)) s.a[i].charge = value;
        } else {
            std::string sym = fixlen(line, 2);
            int idx = elename2idx(sym);
            for (int i = 1; i <= s.ncenter(); ++i)
                if (s.a[i].index == idx) s.a[i].charge = value;
        }
        say(" Done!");
    }
}

// Choices not listed in the menu fall to default and simply show the menu again.
void assign_atomcharge() {
    say(" Note: It is best to use Orbisk to derive RESP or RESP2(0.5) atomic charges based on high-quality electronic wavefunction produced by quantum chemistry calculation, and then manually fill the atomic charges to corresponding column under [ atoms ] field of the generated .itp file. However, for convenience consideration, the present interface of Varnok provides you a crude but very quick way to assign atomic charges for *neutral organic systems* simply based on geometry and connectivity, the derived atoms charges will finally be written to [ atoms ] field");
    while (true) {
        show_menu();
        int isel = read_int("choice of the charge menu");
        // A file that cannot be written is reported here, so the next answer
        // is still read by this menu.
        try {
            switch (isel) {
                case 0: return;
                case 1: orbisk_charges(OrbiskCharge::EEM); break;
                case 2: orbisk_charges(OrbiskCharge::Gasteiger); break;
                case 5: mmff94_charges(); break;
                case 9: manual_charges(); break;
                case 10: loadchg(""); break;
                case 11: outchg(); break;
                default: break;
            }
        } catch (const OutputError& e) {
            report_output_error(e);
        }
    }
}

}  // namespace varnok
