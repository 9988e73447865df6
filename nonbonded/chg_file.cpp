/*
 * Reads and writes .chg charge files for the current system. loadchg settles on a readable path,
 * asking again while a blank path names no file. read_chg then parses one record per atom into
 * ChgLine values in Angstrom. Only after every record has passed its checks are the charges, and
 * the coordinates when ichggeom is nonzero, copied into the shared state, which holds coordinates
 * in Bohr. outchg writes the same layout back from the state and tags each written item with the
 * field it came from.
 */
#include "nonbonded/chg_file.hpp"

#include <vector>

#include "core/console.hpp"
#include "core/data_number.hpp"
#include "core/elements.hpp"
#include "core/filekind.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/output/outputs.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/textfile.hpp"
#include "core/units.hpp"
#include "nonbonded/charge_field.hpp"
#include "nonbonded/charge_listing.hpp"

namespace varnok {

namespace {

// One atom's record as read from the file, before it is copied into the state.
struct ChgLine {
    double x, y, z;   // Angstrom
    double charge;
};

// Reads one free-format record per atom; every value starts from the atom's
// current one, so an item that a "/" leaves unread keeps it. The charge must
// fit [ atoms ]; the coordinates, when kept (geom), must be finite.
std::vector<ChgLine> read_chg(TextFile& f, bool geom) {
    const auto& a = st().a;
    std::vector<ChgLine> v;
    v.reserve(static_cast<std::size_t>(a.size()));
    for (int i = 1; i <= a.size(); ++i) {
        // The defaults come from the atom itself, converted from Bohr to Angstrom, so an unread
        // item reproduces the current value; the element symbol read below is discarded.
        ChgLine c{a[i].x * units::b2a, a[i].y * units::b2a, a[i].z * units::b2a, a[i].charge};
        std::string element;
        ListReader(f, "element, coordinates and charge of atom " + std::to_string(i) + " from the .chg file") >>
            element >> c.x >> c.y >> c.z >> c.charge;
        const std::string atom = " of atom " + std::to_string(i) + " from the .chg file";
        const std::string where = f.where();
        checked_number(c.charge, c.charge, charge_field, false, "the charge" + atom, where);
        // Coordinates are checked only when they will replace the geometry; otherwise their values
        // are dropped unchecked.
        if (geom) {
            finite_number(c.x, "the x coordinate" + atom, where);
            finite_number(c.y, "the y coordinate" + atom, where);
            finite_number(c.z, "the z coordinate" + atom, where);
        }
        v.push_back(c);
    }
    return v;
}

}  // namespace

void loadchg(const std::string& path) {
    std::string chgpath(rtrim(path));
    if (chgpath.empty()) {
        say(" Please input path of the .chg file containing atomic charges of present system, e.g. D:\\Q-EL\\TAL.chg");
        while (true) {
            chgpath = con().path("path of the .chg file");
            if (readable_file(chgpath, " Cannot find the file, input again!", input_again)) break;
        }
    } else if (!readable_file(chgpath, " Cannot find the file!")) {
        return;
    }

    State& s = st();
    const bool geom = s.set.ichggeom != 0;
    std::vector<ChgLine> v;
    {
        TextFile f(chgpath);
        v = read_chg(f, geom);
    }
    for (int i = 1; i <= s.ncenter(); ++i) {
        // v holds atom i at index i - 1.
        const ChgLine& c = v[static_cast<std::size_t>(i - 1)];
        s.a[i].charge = c.charge;
        if (geom) {
            // Back from Angstrom to Bohr, the unit the state keeps.
            s.a[i].x = c.x / units::b2a;
            s.a[i].y = c.y / units::b2a;
            s.a[i].z = c.z / units::b2a;
        }
    }
    // Marks the charges as loaded from a .chg file.
    s.iatmchg = 5;
    say(" Loading is successful. Current atom charges:");
    show_charges();
    if (geom) {
        say("");
        say(" Because \"ichggeom\" in varnok.ini is 1, therefore the current geometry has been replaced with that in .chg file");
    }
}

void outchg() {
    const State& s = st();
    std::string stem = path2filename(s.geomfilepath);
    say(" Please input path of the .chg file to export, e.g. D:\\Q-EL\\Pirenne.chg");
    say(" If you press ENTER button directly, " + std::string(rtrim(stem)) + ".chg will be outputted to current folder");
    std::string path = con().path("path of the .chg file to export");
    // ENTER gives the stem of the structure file plus .chg, which lands in the working folder.
    if (path.empty()) path = std::string(rtrim(stem)) + ".chg";

    write_file(path, [&](OutText& o) {
        for (int i = 1; i <= s.ncenter(); ++i) {
            const AtomRec& at = s.a[i];
            // Read back split at blanks.
            o.line(fmt("(a,3f12.6,f14.10)", ind2name[static_cast<std::size_t>(at.index)], at.x * units::b2a,
                       at.y * units::b2a, at.z * units::b2a, at.charge),
                   [i](std::size_t item) {
                       // Item 0 is the element and gets no field name; items 1 to 3 are the x, y
                       // and z coordinates (index item - 1); item 4 is the charge.
                       return item == 4 ? charge_of(i) : item >= 1 ? coordinate_of(i, static_cast<int>(item) - 1)
                                                                   : FieldName{};
                   });
        }
    });
    say(" Outputting finished!");
}

}  // namespace varnok
