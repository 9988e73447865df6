// outitprtp: the order of the sections of an .itp or .rtp, and its fixed
// sections (header, atom types, molecule heading, atoms).
#include <string>
#include <unordered_set>

#include "core/console.hpp"
#include "core/elements.hpp"
#include "core/format.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "topology/lookups.hpp"
#include "topology/top.hpp"
#include "topology/writer.hpp"

namespace varnok {

namespace {

// Atoms that first carry each atom type, in atom order.
std::vector<int> first_of_each_type() {
    const State& s = st();
    std::unordered_set<std::string> seen;
    std::vector<int> firsts;
    for (int i = 1; i <= s.ncenter(); ++i)
        if (seen.insert(std::string(rtrim(s.a[i].atmtype))).second) firsts.push_back(i);
    return firsts;
}

// Returns nullptr when the charge origin has no note, including iatmchg 1 from file types other
// than 1 and 3; the caller then writes no line.
const char* charge_source_line() {
    const State& s = st();
    switch (s.iatmchg) {
        case 1:
            if (s.ifiletype == 1) return "; Atomic charges are those loaded from .mol2 file";
            if (s.ifiletype == 3) return "; Atomic charges are those loaded from .pqr file";
            return nullptr;
        case 2: return "; Atomic charges are EEM charges calculated by Orbisk";
        case 3: return "; Atomic charges are Gasteiger charges calculated by Orbisk";
        case 4: return "; Atomic charges are MMFF94 charges calculated by OpenBabel";
        default: return nullptr;
    }
}

}  // namespace

// Writes the header, [ atomtypes ] with one row per distinct type, the molecule heading and [
// atoms ]; .rtp output also gets a mass list, a fixed [ bondedtypes ] block and a [ MOL ] residue
// heading instead of [ moleculetype ].
void write_fixed_head(TopologyWrite& w) {
    const State& s = st();
    OutText& o = w.out;
    o.text(header_line() + "\n\n");
    o.text("[ atomtypes ]\n");
    o.text("; name   at.num      mass       charge   ptype     sigma (nm)    epsilon (kJ/mol)\n");
    const std::vector<int> firsts = first_of_each_type();
    for (int i : firsts) {
        const AtomRec& a = s.a[i];
        // Each type row takes the atomic number, the mass from atmwei, charge 0, ptype A, and
        // sigma and epsilon from the first atom of that type; the lambda labels field 0 as the
        // atom type.
        o.line(fmt("(a,i4,1x,2f12.6,4x,\"A\",4x,1p,e14.6,2x,1p,e14.6)", type_word(i), a.index,
                   atmwei[static_cast<std::size_t>(a.index)], 0.0, a.sigma, a.epsilon),
               [i](std::size_t item) { return item == 0 ? atom_type_of(i) : FieldName{}; });
    }
    if (!w.itp()) {
        o.text("; *** Please manually move above atom type definitions to proper place\n\n\n");
        for (int i : firsts)
            o.line(fmt("(a,f12.6)", type_word(i), atmwei[static_cast<std::size_t>(s.a[i].index)]),
                   [i](std::size_t item) { return item == 0 ? atom_type_of(i) : FieldName{}; });
        o.text("; *** Please manually move above information to the atomtypes.atp in the folder of the forcefield to "
               "be used\n\n\n");
        o.text("[ bondedtypes ]\n"
               "; bonds  angles  dihedrals  impropers  all_dihedrals  nrexcl  HH14  RemoveDih\n"
               "    1       1        9          4           1            3      1       0\n"
               "; NOTICE: After generation of .top file using pdb2gmx, functype in [ dihedrals ]\n"
               ";         will present twice, please manually keep the one given in this .rtp file\n");
    }
    if (w.itp()) {
        o.text("\n[ moleculetype ]\n"
               "; name          nrexcl\n");
        // nrexcl 3 excludes non-bonded interactions between atoms up to three bonds apart.
        o.line(fmt("(a,5x,i3)", word(molecule_name()), 3), molecule_name_first);
    } else {
        o.text("\n\n[ MOL ]\n");
    }
    say(" Outputting [ atoms ] field...");
    if (w.itp()) o.text("\n");
    if (const char* c = charge_source_line()) o.text(std::string(c) + "\n");
    o.text("[ atoms ]\n");
    if (w.itp()) {
        o.text(";  Index   type   residue  resname   atom         cgnr     charge       mass\n");
        for (int i = 1; i <= s.ncenter(); ++i) {
            const AtomRec& a = s.a[i];
            // grompp splits the line at blanks.
            o.line(fmt("(i6,5x,a,i2,6x,a,5x,a,i6,f14.8,f12.6)", i, type_word(i), 1, "MOL", name_word(i), i, a.charge,
                       atmwei[static_cast<std::size_t>(a.index)]),
                   [i](std::size_t item) {
                       // The labels map output field positions to their source: field 1 is the
                       // type, field 4 the name and field 6 the charge.
                       return item == 1 ? atom_type_of(i) : item == 4 ? name_of(i) : item == 6 ? charge_of(i) : FieldName{};
                   });
        }
    } else {
        o.text("; Name        type          charge    chg grp\n");
        for (int i = 1; i <= s.ncenter(); ++i) {
            // pdb2gmx splits the line at blanks.
            o.line(fmt("(3x,a,2x,a,f11.8,i7)", name_word(i), type_word(i), s.a[i].charge, i),
                   [i](std::size_t item) {
                       return item == 0 ? name_of(i) : item == 1 ? atom_type_of(i) : item == 2 ? charge_of(i) : FieldName{};
                   });
        }
    }
    // pdb2gmx merges the atoms of a residue that share a name.
    if (!w.itp()) {
        // Names are trimmed after being cut to 10 characters, so names that agree in their first
        // ten characters count as duplicates; only the first duplicate is reported.
        std::unordered_set<std::string> names;
        for (int i = 1; i <= s.ncenter(); ++i) {
            std::string n(trim(fixlen(s.a[i].name, 10)));
            if (!names.insert(n).second) {
                say(" Warning: Atom name \"" + n +
                    "\" is used by more than one atom; a residue in an .rtp file needs unique atom names");
                break;
            }
        }
    }
    // grompp refuses particles without mass.
    for (int i = 1; i <= s.ncenter(); ++i)
        if (!(atmwei[static_cast<std::size_t>(s.a[i].index)] > 0))
            say(fmt("(\" Warning: Atom\",i7,\" (\",a,\") has zero mass, GROMACS will refuse it\")", i,
                    std::string(elesym(s.a[i].index))));
}

// Returns false without any output when imode has no mode rule; otherwise writes every section and
// returns the result of write_ffderiv.
bool outitprtp(OutText& out, Outputs& request, int imode, int itype) {
    State& s = st();
    const ModeRule* rule = mode_rule(imode);
    if (!rule) return false;
    TopologyWrite w{out, imode, itype, *rule, {}, {}, {}, 0};
    // Index 0 is unused, so atom numbers 1..ncenter index the vector directly; entries of rigidatm
    // outside that range are ignored.
    w.rigid.assign(static_cast<std::size_t>(s.ncenter()) + 1, 0);
    if (rule->rigid)
        for (int i : s.rigidatm)
            if (i >= 1 && i <= s.ncenter()) w.rigid[static_cast<std::size_t>(i)] = 1;
    // The missing-type and derived lists are reset before the writers append to them, and the
    // derived lists get room for one entry per term.
    clear_term_lists();
    s.terms.bond_derv.reserve(s.nbond());
    s.terms.ang_derv.reserve(s.nangle());
    s.terms.dih_derv.reserve(s.ndih());

    write_fixed_head(w);
    write_bonds(w);
    // write_angles must come before write_cross_terms, which reads its angflag; write_ffderiv runs
    // last because it reads the derived lists the writers filled.
    write_angles(w);
    write_cross_terms(w);
    write_dihedrals(w);
    write_pairs(w);
    write_impropers(w);
    write_summary(w);
    const bool stats = write_ffderiv(request);

    // Only the missing-type lists outlive the write.
    s.terms.bond_derv = {};
    s.terms.ang_derv = {};
    s.terms.dih_derv = {};
    return stats;
}

}  // namespace varnok
