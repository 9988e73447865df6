#include "structure/mol2.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/console.hpp"
#include "core/data_number.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/textfile.hpp"
#include "core/units.hpp"
#include "structure/cell.hpp"

namespace varnok {

namespace {

void find_section(TextFile& f, const char* label) {
    if (!loclabel(f, label))
        throw InputError(std::string("section ") + label + " not found in file " + f.path());
}

// Element index from an atom type. A type that begins with a lower-case letter
// is a force-field type (c3, ca, nb, oh): its first letter, but cl and br are
// chlorine and bromine. A Tripos type gives the first two characters of the
// text before the first ".".
int type_element(const std::string& type) {
    std::string sym;
    if (!type.empty() && type[0] >= 'a' && type[0] <= 'z')
        sym = type.substr(0, 2) == "cl" || type.substr(0, 2) == "br" ? type.substr(0, 2) : type.substr(0, 1);
    else
        sym = type.substr(0, type.find('.'));
    sym = fixlen(sym, 2);
    return elename2idx(sym);
}

// Is "NO_CHARGES", in any case, on a line of the file (lines starting with ";" not counted)?
bool has_no_charges(TextFile& f) {
    f.rewind();
    std::string_view line;
    while (f.next_view(line)) {
        if (line.size() > 200) line = line.substr(0, 200);
        if (!line.empty() && line[0] == ';') continue;
        if (upcase(line).find("NO_CHARGES") != std::string::npos) return true;
    }
    return false;
}

// Bond code of a bond-type text: ar/Ar aromatic, am amide (1), un/nc/du none,
// otherwise the text as an integer.
std::int16_t bond_code(const std::string& type, const std::string& where) {
    if (type == "ar" || type == "Ar") return -1;
    if (type == "am") return 1;
    if (type == "un" || type == "nc" || type == "du") return 0;
    long long v = 0;
    ListReader(type, "the bond type \"" + type + "\" at " + where) >> v;
    if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        throw InputError("the bond type " + type + " at " + where + " is outside the range of bond codes");
    return static_cast<std::int16_t>(v);
}

}  // namespace

void readmol2() {
    State& s = st();
    TextFile f(s.geomfilepath);

    find_section(f, "@<TRIPOS>MOLECULE");
    f.skip_lines(2, "the counts line of the .mol2 file");
    int natom = 0, nbond = 0;
    ListReader(f, "the atom and bond counts of the .mol2 file") >> natom >> nbond;
    if (natom < 1 || nbond < 0)
        throw InputError("the atom count must be at least 1 and the bond count not negative (" + f.where() + ")");

    bool withchg = !has_no_charges(f);
    if (withchg) s.iatmchg = 1;

    find_section(f, "@<TRIPOS>ATOM");
    f.skip_lines(1, "the atoms of the .mol2 file");
    // Every atom takes a line at least: a count beyond the lines left ends in
    // the end-of-file error below, without room made for it first.
    const std::size_t lines_left = f.line_count() - f.lineno();
    s.a = Vec1<AtomRec>();
    s.a.reserve(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(natom), lines_left)));
    // Read targets that are not atom fields keep their values from line to line,
    // so items cut off by a "/" repeat those of the line before.
    std::string type;
    for (int n = 1; n <= natom; ++n) {
        s.a.push_back(AtomRec());
        AtomRec& at = s.a[n];
        int id = 0;
        std::string name, subid, subname;
        double chg = 0;
        ListReader rd(f, "an atom line of the .mol2 file");
        rd >> id >> name >> at.x >> at.y >> at.z >> type;
        if (withchg) rd >> subid >> subname >> chg;
        const std::string atom = " of atom " + std::to_string(n) + " in the .mol2 file";
        const std::string where = f.where();
        // Bohr from here on
        at.x = finite_coordinate(at.x, at.x / units::b2a, 0, atom, where);
        at.y = finite_coordinate(at.y, at.y / units::b2a, 1, atom, where);
        at.z = finite_coordinate(at.z, at.z / units::b2a, 2, atom, where);
        at.charge = finite_number(chg, "the charge" + atom, where);
        at.name = std::string(rtrim(name.substr(0, 10)));
        type = type.substr(0, 200);
        at.index = type_element(type);
        if (at.index == 0) {
            fatal_stop({fmt("(' Error: Unable to recognize element for atom',i6,' (',a,')')", n,
                            std::string(rtrim(type.substr(0, 80)))),
                        " Please fix your mol2 file. Now press ENTER button to exit"});
        }
    }
    s.connmat.reset(natom);
    if (nbond > 0) {
        find_section(f, "@<TRIPOS>BOND");
        f.skip_lines(1, "the bonds of the .mol2 file");
    }
    int nself = 0;
    std::string firstself;
    int id = 0, i = 0, j = 0;
    type.clear();
    for (int k = 1; k <= nbond; ++k) {
        ListReader(f, "a bond line of the .mol2 file") >> id >> i >> j >> type;
        std::string where = f.where();
        type = std::string(rtrim(type.substr(0, 80)));
        std::int16_t code = bond_code(type, where);
        if (i < 1 || i > natom || j < 1 || j > natom)
            throw InputError("the bond at " + where + " names an atom outside 1 to " + std::to_string(natom));
        if (i == j) {
            if (nself++ == 0) firstself = where;
            continue;
        }
        s.connmat.set(i, j, code);
    }
    if (nself > 0)
        say(" Warning: " + std::to_string(nself) + " bond(s) of an atom to itself ignored, the first at " + firstself);

    if (loclabel(f, "@<TRIPOS>CRYSIN")) {
        f.skip_lines(1, "the CRYSIN section of the .mol2 file");
        double a = 0, b = 0, c = 0, al = 0, be = 0, ga = 0;
        ListReader(f, "the cell line of the CRYSIN section") >> a >> b >> c >> al >> be >> ga;
        const std::string where = f.where();
        const char* const names[] = {"a", "b", "c", "alpha", "beta", "gamma"};
        const double vals[] = {a, b, c, al, be, ga};
        // lengths go to Bohr, angles stay
        for (int k = 0; k < 6; ++k)
            finite_number(vals[k], k < 3 ? vals[k] / units::b2a : vals[k],
                          std::string("the cell ") + names[k] + " of the CRYSIN section", where);
        store_cell(a, b, c, al, be, ga, "the CRYSIN section (" + f.where() + ")", false);
    }
}

}  // namespace varnok
