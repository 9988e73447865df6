/*
 * Runs the atom-type menu of the shared state. It starts by setting every atom to "?" and then
 * loops: it shows the listing, prints the menu and dispatches the choice. After a change,
 * refresh_meaning rebuilds the per-atom meaning texts. Two flags steer the next round: handover,
 * set by option 2, makes the next loop top call lj_step right after the listing; loop_top, when
 * false, skips the listing and status line. The loop ends only when lj_step returns true.
 */
#include "nonbonded/atomtype_menu.hpp"

#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/elements.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "nonbonded/atomtype_file.hpp"
#include "nonbonded/atomtype_outside.hpp"
#include "nonbonded/lj_param.hpp"
#include "nonbonded/typing_rules.hpp"

namespace varnok {

namespace {

// Atom listings longer than this are not shown on the console.
constexpr int maxshown = 1000;

// Marks an atom with no type yet; reset_types writes it and every counter and option 1 test for
// it.
const std::string undetermined = "?";

// Compared after trimming trailing blanks, so "?" padded to a field still counts as undetermined.
bool is_undetermined(const AtomRec& a) { return rtrim(a.atmtype) == undetermined; }

int count_undetermined() {
    int k = 0;
    for (const AtomRec& a : st().a)
        if (is_undetermined(a)) ++k;
    return k;
}

std::string element_symbol(const AtomRec& a) { return std::string(ind2name[static_cast<std::size_t>(a.index)]); }

void list_types(const Vec1<std::string>& meaning) {
    const State& s = st();
    for (int i = 1; i <= s.ncenter(); ++i)
        say(fmt("(i6,a,\": \",a,a)", i, element_symbol(s.a[i]), fixlen(s.a[i].atmtype, 10), " " + meaning[i]));
}

void show_listing(const Vec1<std::string>& meaning) {
    const State& s = st();
    // Above 1000 atoms only the hint is printed, on each loop top, and the listing must be asked
    // for with option 9 or exported.
    if (s.ncenter() > maxshown) {
        say(fmt("(/,a)", " There are too many atoms (>1000), thus their atom types are not automatically shown. "
                         "To check their atom types, please manually use option 9 or option -1 in the last interface"));
        return;
    }
    // Nothing is listed while no atom has a type, as after the start or option 7.
    if (count_undetermined() == s.ncenter()) return;
    say("");
    say(" Current atom types and meaning:");
    list_types(meaning);
}

void show_menu() {
    say("");
    say(" -2 Load all atom types from a file");
    say(" -1 Export all current atom types to a file");
    if (count_undetermined() == 0) say(" 0 Finish and go to next step!!!");
    say(" 1 Assign UFF atom types for all undetermined atoms");
    say(" 2 Assign GAFF atom types first and then UFF, then go to next step");
    say(" 3 Assign GAFF atom types as much as possible");
    say(" 4 Assign AMBER atom types as much as possible");
    say(" 5 Assign atom types according to the rule in assign_AT.dat file");
    say(" 6 Manually set atom type for selected atoms");
    say(" 7 Make all atom types to undetermined state");
    say(" 9 Show all current atom types on screen");
}

// Also resets the meaning texts, so option 7 needs no refresh.
void reset_types(Vec1<std::string>& meaning) {
    for (AtomRec& a : st().a) a.atmtype = undetermined;
    meaning.assign(st().ncenter(), "Unknown");
}

// "UF_" and the element symbol for every undetermined atom; returns how many.
int assign_uff() {
    int k = 0;
    for (AtomRec& a : st().a) {
        if (!is_undetermined(a)) continue;
        // Trailing blanks of the element name are dropped, e.g. "Fe" gives "UF_Fe"; atoms that
        // already have a type keep it.
        a.atmtype = "UF_" + std::string(rtrim(ind2name[static_cast<std::size_t>(a.index)]));
        ++k;
    }
    return k;
}


void manual_types() {
    State& s = st();
    const int n = s.ncenter();
    say(" Input index of the atoms you want to set atom type, e.g. 2,3,7-10");
    say(" You can also input element name (e.g. Fe) to select all corresponding atoms");
    say(" Press ENTER button directly can select all atoms");
    std::string line = con().line("the atoms to set the atom type of", 2000);
    std::vector<int> sel;
    if (trim(line).empty()) {
        for (int i = 1; i <= n; ++i) sel.push_back(i);
    } else {
        // A leading digit means an index list such as "2,3,7-10". Anything else is taken whole,
        // with trailing blanks removed, as an element name that must equal an atom's trimmed name.
        if (line[0] >= '0' && line[0] <= '9') {
            sel = selected_atoms(line);
        } else {
            std::string_view sym = rtrim(line);
            for (int i = 1; i <= n; ++i)
                if (rtrim(ind2name[static_cast<std::size_t>(s.a[i].index)]) == sym) sel.push_back(i);
        }
        // The count is shown only for an explicit selection; ENTER selects all atoms without a
        // message.
        say(fmt("(i6,a)", static_cast<int>(sel.size()), " atoms are selected"));
    }
    say("");
    say(" Input the atom type you want to set, e.g. ca");
    std::string type;
    // Asks again until the answer is not blank, so no atom can be given an empty type here.
    while (true) {
        ListReader(con(), "the atom type to set") >> type;
        if (!trim(type).empty()) break;
        say(" Error: Unable to recognize your input");
    }
    // Cut to the 10-character type field used in listings and exports.
    if (type.size() > 10) type.resize(10);
    for (int i : sel) s.a[i].atmtype = type;
    say(" Done!");
}

void say_newly(int k) { say(fmt("(\" Atom types of\",i6,\" atoms are newly determined\")", k)); }

}  // namespace

void assign_atomtype_lj() {
    State& s = st();
    const int n = s.ncenter();
    Vec1<std::string> meaning;
    reset_types(meaning);
    say(fmt("(/,a)", " Now please use the options in this interface to assign atom types. When atom types for all "
                     "atoms are assigned, then you can use option 0 to enter next step. For convenience, you can also "
                     "use option 2 to assign GAFF and then UFF atom types and directly go to next step"));

    // Set by option 2 after GAFF and UFF typing. The next loop top then goes straight to lj_step;
    // when that returns false, the flag is cleared and the menu continues.
    bool handover = false;
    // Cleared by option 9 and by a failed option 0, so the next round prints the menu without
    // repeating the listing and status.
    bool loop_top = true;
    while (true) {
        if (loop_top) {
            show_listing(meaning);
            if (handover) {
                if (lj_step()) return;
                handover = false;
            } else {
                int k = count_undetermined();
                if (k > 0) {
                    say(fmt("(/,i6,a)", k, " atoms do not have atom type currently"));
                } else {
                    say(fmt("(/,a)", " All atom types have been successfully assigned. Now you can use option 0 "
                                     "to enter to next step"));
                }
            }
        }
        loop_top = true;
        show_menu();
        int isel = read_int("the choice of the atom-type menu");
        bool refresh = false;
        switch (isel) {
            case -2:
                refresh = import_atomtypes();
                break;
            case -1:
                export_atomtypes();
                break;
            case 0:
                if (lj_step()) return;
                loop_top = false;
                break;
            case 1: {
                // Counts typed atoms before and after, e.g. n = 10 with 4 undetermined: before =
                // 6; afterwards 0 undetermined gives 10 - 0 - 6 = 4 newly typed.
                int before = n - count_undetermined();
                assign_uff();
                say_newly(n - count_undetermined() - before);
                refresh = true;
                break;
            }
            case 2:
                if (auto k = outside_typing(TypeDefs::GAFF)) {
                    say(fmt("(\" GAFF atom types are assigned for \",i6,\" atoms\")", *k));
                    assign_uff();
                    // The UFF figure is n minus the GAFF count, e.g. 20 atoms with 17 GAFF types
                    // reports 3.
                    say(fmt("(\" UFF atom types are assigned for \",i6,\" atoms\")", n - *k));
                    handover = true;
                    refresh = true;
                }
                break;
            case 3:
            case 4:
                // An empty result means the run was refused or failed, with its message already
                // shown, so nothing is reported or refreshed.
                if (auto k = outside_typing(isel == 3 ? TypeDefs::GAFF : TypeDefs::AMBER)) {
                    say_newly(*k);
                    refresh = true;
                }
                break;
            case 5:
                apply_typing_rules();
                refresh = true;
                break;
            case 6:
                manual_types();
                refresh = true;
                break;
            case 7:
                reset_types(meaning);
                break;
            case 9:
                say(" Current atom types and meaning:");
                list_types(meaning);
                loop_top = false;
                break;
            default:
                break;
        }
        // Meanings are rebuilt only after choices that may change types; export, listing and
        // option 7 leave them as they are.
        if (refresh) refresh_meaning(meaning);
    }
}

}  // namespace varnok
