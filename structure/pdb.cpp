#include "structure/pdb.hpp"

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

// Columns from..to (1-based, inclusive) of a line, blank-padded when the line is shorter.
std::string cols(std::string_view line, std::size_t from, std::size_t to) {
    std::string r(to - from + 1, ' ');
    for (std::size_t c = from; c <= to && c <= line.size(); ++c) r[c - from] = line[c - 1];
    return r;
}

bool is_atom_record(std::string_view line) {
    return line.substr(0, 4) == "ATOM" || line.substr(0, 6) == "HETATM";
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

int pdb_name_element(std::string_view name4) {
    std::string n = cols(name4, 1, 4);
    std::string sym;
    if (n[0] == ' ' || (n[0] >= '0' && n[0] <= '9'))
        sym = n.substr(1, 1);
    else if (is_letter(n[1]))
        sym = n.substr(0, 2);
    else
        sym = n.substr(0, 1);
    if (!is_letter(sym[0])) return 0;
    sym = fixlen(sym, 2);
    return elename2idx(sym);
}

void readpdb_pqr(int ipqr) {
    State& s = st();
    TextFile f(s.geomfilepath);
    Vec1<AtomRec> atoms;
    bool model_done = false;
    long nskip_model = 0, nskip_alt = 0;
    bool cell_seen = false;
    std::string cellline, cellwhere;

    std::string_view v;
    long nrec = 0;
    while (f.next_view(v)) nrec += is_atom_record(v) ? 1 : 0;
    atoms.reserve(static_cast<int>(nrec));
    f.rewind();
    while (f.next_view(v)) {
        if (!v.empty() && v.back() == '\r') v.remove_suffix(1);
        const std::string rec6 = cols(v, 1, 6);
        if (rec6 == "ENDMDL" || rec6 == "MODEL ") {
            if (!atoms.empty()) model_done = true;
            continue;
        }
        if (!cell_seen && v.substr(0, 6) == "CRYST1") {
            cell_seen = true;
            cellline = std::string(v);
            cellwhere = f.where();
            continue;
        }
        if (!is_atom_record(v)) continue;
        if (model_done) {
            ++nskip_model;
            continue;
        }
        char alt = v.size() >= 17 ? v[16] : ' ';
        if (alt != ' ' && alt != 'A') {
            ++nskip_alt;
            continue;
        }
        const std::string where = f.where();
        AtomRec at;
        at.name = std::string(rtrim(cols(v, 13, 16)));
        at.x = fixed_real(cols(v, 31, 38), 3, "the x coordinate at " + where);
        at.y = fixed_real(cols(v, 39, 46), 3, "the y coordinate at " + where);
        at.z = fixed_real(cols(v, 47, 54), 3, "the z coordinate at " + where);
        if (ipqr == 1) {
            ListReader(cols(v, 55, 76), "the charge in columns 55-76 at " + where) >> at.charge;
            s.iatmchg = 1;
        }
        std::string sym = fixlen(adjustl(cols(v, 77, 78)), 2);
        at.index = elename2idx(sym);
        if (at.index == 0) at.index = pdb_name_element(cols(v, 13, 16));
        if (at.index == 0) {
            fatal_stop({fmt("(a,i6,a)", " Error: Unable to determine element for atom", atoms.size() + 1,
                            "! Please guarantee that this file records element information!"),
                        " Press ENTER button to exit"});
        }
        atoms.push_back(at);
    }
    if (nskip_model > 0)
        say(" Warning: " + std::to_string(nskip_model) +
            " atom records after the first MODEL are skipped, only the first model is read");
    if (nskip_alt > 0)
        say(" Warning: " + std::to_string(nskip_alt) +
            " atom records with an alternate location other than blank or A are skipped");

    if (atoms.empty()) throw InputError("no atom records (ATOM or HETATM) in file " + f.path());
    for (AtomRec& at : atoms) {
        at.x /= units::b2a;
        at.y /= units::b2a;
        at.z /= units::b2a;
    }
    s.a = std::move(atoms);

    if (cell_seen) {
        double a = 0, b = 0, c = 0, al = 0, be = 0, ga = 0;
        const std::string what = "the CRYST1 record (" + cellwhere + ")";
        fread(cellline, "(6x,3f9.3,3f7.2)", what, a, b, c, al, be, ga);
        store_cell(a, b, c, al, be, ga, what, true);
    }
}

}  // namespace varnok
