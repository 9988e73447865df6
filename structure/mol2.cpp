#include "structure/mol2.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "core/console.hpp"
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

// Element index from a Tripos atom type: the text before the first ".", first two characters.
int type_element(const std::string& type) {
    std::string sym = fixlen(type.substr(0, type.find('.')), 2);
    return elename2idx(sym);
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

    bool withchg = !loclabel(f, "NO_CHARGES");
    if (withchg) s.iatmchg = 1;

    s.a = Vec1<AtomRec>(natom);
    find_section(f, "@<TRIPOS>ATOM");
    f.skip_lines(1, "the atoms of the .mol2 file");
    // Read targets that are not atom fields keep their values from line to line,
    // so items cut off by a "/" repeat those of the line before.
    std::string type;
    for (int n = 1; n <= natom; ++n) {
        AtomRec& at = s.a[n];
        int id = 0;
        std::string name, subid, subname;
        double chg = 0;
        ListReader rd(f, "an atom line of the .mol2 file");
        rd >> id >> name >> at.x >> at.y >> at.z >> type;
        if (withchg) rd >> subid >> subname >> chg;
        at.charge = chg;
        at.name = std::string(rtrim(name.substr(0, 10)));
        type = type.substr(0, 200);
        at.index = type_element(type);
        if (at.index == 0) {
            fatal_stop({fmt("(' Error: Unable to recognize element for atom',i6,' (',a,')')", n,
                            std::string(rtrim(type.substr(0, 80)))),
                        " Please fix your mol2 file. Now press ENTER button to exit"});
        }
    }
    for (AtomRec& at : s.a) {
        at.x /= units::b2a;
        at.y /= units::b2a;
        at.z /= units::b2a;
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
        store_cell(a, b, c, al, be, ga, "the CRYSIN section (" + f.where() + ")", false);
    }
}

}  // namespace varnok
