/*
 * Writes the start-up table of atoms and picks where it goes. write_atom_listing fills an OutText:
 * each atom's index, symbol, coordinates converted from Bohr to Angstrom and charge, then the
 * index and symbol of every partner in its connectivity row. list_atoms sends the table to
 * atminfo.txt when ioutatminfo is 1; otherwise it prints only a notice above 1000 atoms, or else
 * the table on the console.
 */
#include "core/atom_listing.hpp"

#include "core/console.hpp"
#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/output/outputs.hpp"
#include "core/state.hpp"
#include "core/units.hpp"

namespace varnok {

void write_atom_listing(OutText& o) {
    const State& s = st();
    o.text(" Loaded information and connectivity (coordinates in Angstrom):\n");
    o.text("   Atom     X       Y       Z      Charge    Bonds to\n");
    for (int i = 1; i <= s.ncenter(); ++i) {
        const AtomRec& a = s.a[i];
        // The line is an i6 index, the symbol, three f8.3 coordinates, two blanks and an f8.5
        // charge.
        Formatted line = fmt("(i6,a,3f8.3,\"  \",f8.5)", i, ind2name[static_cast<std::size_t>(a.index)],
                             a.x * units::b2a, a.y * units::b2a, a.z * units::b2a, a.charge);
        // Partners are listed only when the connectivity matrix has a row for this atom.
        if (i <= s.connmat.size())
            for (const auto& [j, code] : s.connmat.row(i))
                line += fmt("(i6,a)", j, ind2name[static_cast<std::size_t>(s.a[j].index)]);
        // Read by columns: a number may touch the one before.
        o.columns(line, [i](std::size_t item) {
            // Items 2 to 4 are the x, y and z fields and item 5 is the charge; every other item
            // gets an empty name.
            if (item >= 2 && item <= 4) return coordinate_of(i, static_cast<int>(item) - 2);
            return item == 5 ? charge_of(i) : FieldName{};
        });
    }
}

void list_atoms() {
    const State& s = st();
    if (s.set.ioutatminfo == 1) {
        // A file that cannot be written is reported and the start-up goes on.
        try {
            write_file("atminfo.txt", [](OutText& o) { write_atom_listing(o); });
            say(" Atomic coordinates and connectivities have been outputted to atminfo.txt in current folder");
        } catch (const OutputError& e) {
            report_output_error(e);
        }
    } else if (s.ncenter() > 1000) {
        say(" There are too many (> 1000) atoms, so there coordinates and connectivities are not directly shown "
            "now. If you want to obtain these data, you can set \"ioutatminfo\" in varnok.ini to 1");
    } else {
        say("");
        // The console table is built in memory, then printed in one write.
        OutText o;
        write_atom_listing(o);
        out() << o.str();
    }
}

}  // namespace varnok
