#include "core/atom_listing.hpp"

#include "core/console.hpp"
#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/field_check.hpp"
#include "core/format.hpp"
#include "core/outfile.hpp"
#include "core/state.hpp"
#include "core/units.hpp"

namespace varnok {

void write_atom_listing(std::ostream& os, const std::string& file) {
    const State& s = st();
    // Read by columns: a number may touch the one before.
    ColumnLines cols(os);
    os << " Loaded information and connectivity (coordinates in Angstrom):\n";
    os << "   Atom     X       Y       Z      Charge    Bonds to\n";
    for (int i = 1; i <= s.ncenter(); ++i) {
        const AtomRec& a = s.a[i];
        if (!file.empty()) {
            for (int k = 0; k < 3; ++k) check_coordinate(file, i, k, "(f8.3)", units::b2a, false);
            check_field(file, a.charge, "", a.charge, "(f8.5)", false, [&] { return "charge of " + atom_label(i); });
        }
        Formatted line = fmt("(i6,a,3f8.3,\"  \",f8.5)", i, ind2name[static_cast<std::size_t>(a.index)],
                               a.x * units::b2a, a.y * units::b2a, a.z * units::b2a, a.charge);
        if (i <= s.connmat.size())
            for (const auto& [j, code] : s.connmat.row(i))
                line += fmt("(i6,a)", j, ind2name[static_cast<std::size_t>(s.a[j].index)]);
        os << line << '\n';
    }
}

void list_atoms() {
    const State& s = st();
    if (s.set.ioutatminfo == 1) {
        // A file that cannot be written is reported and the start-up goes on.
        try {
            const std::string file = "atminfo.txt";
            OutFile f(file);
            write_atom_listing(f.s(), file);
            f.close();
            say(" Atomic coordinates and connectivities have been outputted to atminfo.txt in current folder");
        } catch (const OutputError& e) {
            report_output_error(e);
        }
    } else if (s.ncenter() > 1000) {
        say(" There are too many (> 1000) atoms, so there coordinates and connectivities are not directly shown "
            "now. If you want to obtain these data, you can set \"ioutatminfo\" in varnok.ini to 1");
    } else {
        say("");
        write_atom_listing(out());
    }
}

}  // namespace varnok
