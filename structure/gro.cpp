#include "structure/gro.hpp"

#include "core/console.hpp"
#include "core/format.hpp"
#include "core/output/outputs.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"
#include "structure/exportpath.hpp"

namespace varnok {

namespace {

constexpr std::size_t name_width = 5;

// Does the name field cut the name of an atom?
bool names_cut() {
    const State& s = st();
    for (int i = 1; i <= s.ncenter(); ++i)
        if (rtrim(s.a[i].name).size() > name_width) return true;
    return false;
}

}  // namespace

void write_gro(OutText& o, const std::string& title) {
    const State& s = st();
    const double b2nm = units::b2a / 10.0;
    o.text(title + "\n");
    o.line(fmt("(i6)", s.ncenter()));
    // GROMACS reads the atom lines by their columns: a number may touch the one before.
    for (int i = 1; i <= s.ncenter(); ++i) {
        const AtomRec& at = s.a[i];
        std::string name(rtrim(std::string_view(at.name).substr(0, 7)));
        // Five columns hold the atom number; larger numbers wrap as GROMACS writes them.
        o.columns(fmt("(i5,2a5,i5,3f8.3)", 1, "MOL  ", name, i % 100000, at.x * b2nm, at.y * b2nm, at.z * b2nm),
                  [i](std::size_t item) {
                      return item >= 4 ? coordinate_of(i, static_cast<int>(item) - 4) : FieldName{};
                  });
    }
    // The box line is read split at blanks.
    static const int box[9][2] = {{1, 0}, {2, 1}, {3, 2}, {1, 1}, {1, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 1}};
    const Vec3 &v1 = s.cellv1, &v2 = s.cellv2, &v3 = s.cellv3;
    o.line(fmt("(9f10.5)", v1[0] * b2nm, v2[1] * b2nm, v3[2] * b2nm, v1[1] * b2nm, v1[2] * b2nm, v2[0] * b2nm,
               v2[2] * b2nm, v3[0] * b2nm, v3[1] * b2nm),
           [](std::size_t item) { return cell_component(box[item][0], box[item][1]); });
}

void outgro() {
    std::string path = ask_export_path(".gro");
    write_file(path, [&](OutText& o) { write_gro(o, std::string(rtrim(path2filename(st().geomfilepath)))); });
    if (names_cut())
        say(" Note: Atom names longer than 5 characters are cut to 5 in the .gro file; grompp will warn that they "
            "differ from the topology");
    say(" Outputting finished!");
}

}  // namespace varnok
