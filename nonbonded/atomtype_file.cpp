/*
 * Moves the atom types of the shared state to and from a text file, one type per line in atom
 * order, so a typing made in the atom-type menu can be saved and loaded again. Both functions
 * prompt on the console, take ENTER as atomtype.txt and "q" as return. A write failure on export
 * is reported here and ENTER is awaited, so it never reaches the menu.
 */
#include "nonbonded/atomtype_file.hpp"

#include <string>

#include "core/console.hpp"
#include "core/errors.hpp"
#include "core/filekind.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/output/outputs.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/textfile.hpp"

namespace varnok {

namespace {
// The file both directions fall back to on an empty answer, so an export with ENTER can be loaded
// back with ENTER.
const char* const default_file = "atomtype.txt";
}  // namespace

void export_atomtypes() {
    const State& s = st();
    say(" Input path of the file to export, e.g. D:\\Lanterne_project\\Vessa_Morikan.txt");
    say(fmt("(a)", " If press ENTER button directly, atom types will be exported to atomtype.txt in current folder"));
    say(" To return, input \"q\"");
    std::string path = con().path("the path of the atom-type file to export");
    if (path == "q") return;
    if (path.empty()) path = default_file;
    try {
        // Each type goes out padded or cut to its 10-character field, so the file has exactly
        // ncenter lines.
        write_file(path, [&](OutText& o) {
            // Read back a word to a line.
            for (int i = 1; i <= s.ncenter(); ++i)
                o.line(fmt("(a)", word(fixlen(s.a[i].atmtype, 10))), [i](std::size_t) { return atom_type_of(i); });
        });
    } catch (const OutputError& e) {
        report_output_error(e);
        say(" Press ENTER button to return");
        con().pause();
        return;
    }
    say(" Exporting finished!");
}

bool import_atomtypes() {
    State& s = st();
    say(" Input path of the file containing atom types, e.g. D:\\Dorvy\\Kelt.txt");
    say(fmt("(a)", " Note: The atom types in this file must have the same order as current system"));
    say(" If press ENTER button directly, atomtype.txt in current folder will be loaded");
    say(" To return, input \"q\"");
    std::string path;
    while (true) {
        path = con().path("the path of the atom-type file to load");
        if (path == "q") return false;
        if (path.empty()) path = default_file;
        // Asks again until the path names a readable file; only "q" leaves the loop without one.
        if (readable_file(path, " Cannot find the file, input again!", input_again)) break;
    }
    TextFile f(path);
    for (int i = 1; i <= s.ncenter(); ++i) {
        std::string type;
        {
            // The reader is scoped to this block, so each atom's read starts a new one on the same
            // file, which moves on to the next item.
            ListReader r(f, "the atom type of atom " + std::to_string(i), ListReader::Mode::Guarded);
            r >> type;
            // A failed read, such as the end of the file, leaves the type empty so the blank-type
            // check below reports it.
            if (!r.ok()) type.clear();
        }
        if (trim(type).empty()) {
            say(fmt("(a,i6)", " Error: Unable to load atom type for atom", i));
            say(" Press ENTER button to return");
            con().pause();
            return false;
        }
        // Cut to 10 characters, the width of the atom-type field in exports and listings.
        if (type.size() > 10) type.resize(10);
        s.a[i].atmtype = type;
    }
    return true;
}

}  // namespace varnok
