#include "structure/gro.hpp"

#include "core/console.hpp"
#include "core/field_check.hpp"
#include "core/format.hpp"
#include "core/outfile.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"
#include "structure/exportpath.hpp"

namespace varnok {

void write_gro(std::ostream& os, const std::string& title, const std::string& file) {
    const State& s = st();
    const double b2nm = units::b2a / 10.0;
    os << title << '\n';
    os << fmt("(i6)", s.ncenter()) << '\n';
    {
        // GROMACS reads the atom lines by their columns: a number may touch the one before.
        ColumnLines cols(os);
        for (int i = 1; i <= s.ncenter(); ++i) {
            const AtomRec& at = s.a[i];
            for (int k = 0; k < 3; ++k) check_coordinate(file, i, k, "(f8.3)", b2nm, false);
            std::string name(rtrim(std::string_view(at.name).substr(0, 7)));
            // Five columns hold the atom number; larger numbers wrap as GROMACS writes them.
            os << fmt("(i5,2a5,i5,3f8.3)", 1, "MOL  ", name, i % 100000, at.x * b2nm, at.y * b2nm, at.z * b2nm)
               << '\n';
        }
    }
    // The box line is read split at blanks: each number after the first keeps one in front.
    const int box[9][2] = {{1, 0}, {2, 1}, {3, 2}, {1, 1}, {1, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 1}};
    for (int m = 0; m < 9; ++m) check_cell_component(file, box[m][0], box[m][1], "(f10.5)", b2nm, m > 0);
    const Vec3 &v1 = s.cellv1, &v2 = s.cellv2, &v3 = s.cellv3;
    os << fmt("(9f10.5)", v1[0] * b2nm, v2[1] * b2nm, v3[2] * b2nm, v1[1] * b2nm, v1[2] * b2nm, v2[0] * b2nm,
              v2[2] * b2nm, v3[0] * b2nm, v3[1] * b2nm)
       << '\n';
}

void outgro() {
    std::string path = ask_export_path(".gro");
    OutFile f(path);
    write_gro(f.s(), std::string(rtrim(path2filename(st().geomfilepath))), path);
    f.close();
    say(" Outputting finished!");
}

}  // namespace varnok
