#include "structure/pdb.hpp"

#include <string>
#include <vector>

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

// Columns from..to (1-based, inclusive) of a line, blank-padded when the line is shorter.
std::string cols(std::string_view line, std::size_t from, std::size_t to) {
    std::string r(to - from + 1, ' ');
    for (std::size_t c = from; c <= to && c <= line.size(); ++c) r[c - from] = line[c - 1];
    return r;
}

bool is_atom_record(std::string_view line) {
    return line.substr(0, 4) == "ATOM" || line.substr(0, 6) == "HETATM";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int symbol_element(std::string_view sym) {
    std::string s = fixlen(sym, 2);
    return elename2idx(s);
}

// One whitespace-separated field of a line and the column (0-based) it starts in.
struct Field {
    std::string text;
    std::size_t col;
};

std::vector<Field> split_fields(std::string_view line) {
    std::vector<Field> r;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
        std::size_t b = k;
        while (k < line.size() && line[k] != ' ' && line[k] != '\t') ++k;
        if (k > b) r.push_back({std::string(line.substr(b, k - b)), b});
    }
    return r;
}

// Numbers written in full-width columns run into each other ("-100.123-200.456"):
// a sign after a digit or point starts the next number.
void split_glued_numbers(std::vector<Field>& fs, std::size_t from) {
    std::vector<Field> r(fs.begin(), fs.begin() + static_cast<std::ptrdiff_t>(from));
    for (std::size_t i = from; i < fs.size(); ++i) {
        const std::string& t = fs[i].text;
        if (!(is_digit(t[0]) || t[0] == '-' || t[0] == '+' || t[0] == '.')) {
            r.push_back(fs[i]);
            continue;
        }
        std::size_t b = 0;
        for (std::size_t k = 1; k < t.size(); ++k)
            if ((t[k] == '-' || t[k] == '+') && (is_digit(t[k - 1]) || t[k - 1] == '.')) {
                r.push_back({t.substr(b, k - b), fs[i].col + b});
                b = k;
            }
        r.push_back({t.substr(b), fs[i].col + b});
    }
    fs = std::move(r);
}

// A residue number as it may stand between residue name and coordinates: an
// optional chain letter glued on, a signed integer, an optional insertion code.
bool is_resseq(std::string_view t) {
    std::size_t k = 0;
    if (k < t.size() && !is_digit(t[k]) && t[k] != '-' && t[k] != '+') ++k;
    if (k < t.size() && (t[k] == '-' || t[k] == '+')) ++k;
    std::size_t d = k;
    while (k < t.size() && is_digit(t[k])) ++k;
    if (k == d) return false;
    if (k < t.size() && is_letter(t[k])) ++k;
    return k == t.size();
}

double field_real(const std::string& t, const std::string& what, const std::string& where) {
    if (count_items(t) != 1)
        throw InputError("invalid real number \"" + t + "\" while reading " + what + " (" + where + ")");
    double v = 0;
    ListReader(t, what, where) >> v;
    return v;
}

// A .pqr atom line read by its fields: record (the serial may be glued on),
// serial, name, residue, optional chain, residue number, x, y, z, charge,
// radius, and an element symbol when one follows.
struct PqrAtom {
    std::string name4;   // the name as it stands in columns 13-16
    std::string resname;
    std::string element;
    double x = 0, y = 0, z = 0, charge = 0;
};

PqrAtom read_pqr_line(std::string_view line, const std::string& where) {
    auto bad = [&](const std::string& why) {
        return InputError("the .pqr atom line (" + where + ") " + why +
                          "; its fields must be record, serial number, atom name, residue name, chain (optional), "
                          "residue number, x, y, z, charge and radius");
    };
    std::vector<Field> fs = split_fields(line);
    const std::string rec = fs[0].text.substr(0, 4) == "ATOM" ? "ATOM" : "HETATM";
    if (fs[0].text.size() > rec.size()) {   // "HETATM10570"
        Field serial{fs[0].text.substr(rec.size()), fs[0].col + rec.size()};
        fs[0].text = rec;
        fs.insert(fs.begin() + 1, serial);
    }
    if (fs.size() < 4) throw bad("has too few fields");
    for (char c : fs[1].text)
        if (!is_digit(c) && c != '*') throw bad("has the serial number \"" + fs[1].text + "\"");
    split_glued_numbers(fs, 4);
    PqrAtom a;
    std::size_t n = fs.size();
    if (n > 4 && is_letter(fs[n - 1].text[0])) a.element = fs[--n].text;
    // behind the residue name: [chain] residue-number x y z charge radius
    const std::size_t nrest = n - 4;
    if (nrest < 6) throw bad("has too few fields");
    if (nrest > 7) throw bad("has too many fields");
    if (!is_resseq(fs[n - 6].text)) throw bad("has the residue number \"" + fs[n - 6].text + "\"");
    auto finite_real = [&](const Field& fd, const std::string& what) {
        return finite_number(field_real(fd.text, what, where), what, where);
    };
    a.x = finite_real(fs[n - 5], "the x coordinate");
    a.y = finite_real(fs[n - 4], "the y coordinate");
    a.z = finite_real(fs[n - 3], "the z coordinate");
    a.charge = finite_real(fs[n - 2], "the charge");
    field_real(fs[n - 1].text, "the radius", where);
    a.resname = fs[3].text;
    // The name's place in the PDB columns decides how its letters are read
    // (column 13: a two-letter element may start there); a name that has left
    // the columns is placed as PDB does, four characters from column 13,
    // shorter names from column 14.
    const std::string& nm = fs[2].text;
    a.name4 = fs[2].col == 12 || nm.size() >= 4 ? nm : " " + nm;
    return a;
}

}  // namespace

int pdb_name_element(std::string_view name4, std::string_view resname) {
    std::string n = cols(name4, 1, 4);
    // An ion named as its residue (CA in CA, HG in HG, NA+ in NA+) is that element.
    const std::string_view nm = trim(name4);
    if (!nm.empty() && same_nocase(nm, trim(resname))) {
        std::size_t nl = 0;
        while (nl < nm.size() && is_letter(nm[nl])) ++nl;
        if (nl >= 1 && nl <= 2)
            if (int k = symbol_element(nm.substr(0, nl))) return k;
    }
    std::string sym;
    if (n[0] == ' ' || is_digit(n[0])) {
        sym = n.substr(1, 1);
    } else if (is_letter(n[1])) {
        // HG12, HE1, HH11, HT1: hydrogens of MD tools, not mercury or helium
        if (upcase(n[0]) == 'H') return 1;
        if (int k = symbol_element(n.substr(0, 2))) return k;
        sym = n.substr(0, 1);
    } else {
        sym = n.substr(0, 1);
    }
    if (!is_letter(sym[0])) return 0;
    return symbol_element(sym);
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
        const std::string where = f.where();
        AtomRec at;
        std::string name4, resname, elem;
        if (ipqr == 1) {
            PqrAtom p = read_pqr_line(v, where);
            name4 = p.name4;
            resname = p.resname;
            elem = p.element;
            at.x = p.x;
            at.y = p.y;
            at.z = p.z;
            at.charge = p.charge;
            s.iatmchg = 1;
        } else {
            char alt = v.size() >= 17 ? v[16] : ' ';
            if (alt != ' ' && alt != 'A') {
                ++nskip_alt;
                continue;
            }
            name4 = cols(v, 13, 16);
            resname = cols(v, 18, 21);
            elem = adjustl(cols(v, 77, 78));
            at.x = fixed_real(cols(v, 31, 38), 3, "the x coordinate at " + where);
            at.y = fixed_real(cols(v, 39, 46), 3, "the y coordinate at " + where);
            at.z = fixed_real(cols(v, 47, 54), 3, "the z coordinate at " + where);
        }
        // Bohr from here on
        at.x = finite_coordinate(at.x, at.x / units::b2a, 0, "", where);
        at.y = finite_coordinate(at.y, at.y / units::b2a, 1, "", where);
        at.z = finite_coordinate(at.z, at.z / units::b2a, 2, "", where);
        at.name = std::string(rtrim(name4));
        at.index = elem.size() <= 2 ? symbol_element(elem) : 0;
        if (at.index == 0) at.index = pdb_name_element(name4, resname);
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
    s.a = std::move(atoms);

    if (cell_seen) {
        double a = 0, b = 0, c = 0, al = 0, be = 0, ga = 0;
        const std::string what = "the CRYST1 record (" + cellwhere + ")";
        fread(cellline, "(6x,3f9.3,3f7.2)", what, a, b, c, al, be, ga);
        const char* const names[] = {"a", "b", "c"};
        const double lengths[] = {a, b, c};
        for (int k = 0; k < 3; ++k)
            finite_number(lengths[k], lengths[k] / units::b2a, std::string("the cell ") + names[k] + " of the CRYST1 record",
                          cellwhere);
        store_cell(a, b, c, al, be, ga, what, true);
    }
}

}  // namespace varnok
