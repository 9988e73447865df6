// The [ dihedrals ] section of the proper dihedrals.
#include "core/console.hpp"
#include "core/format.hpp"
#include "core/geometry.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"
#include "hessian/methods.hpp"
#include "topology/lookups.hpp"
#include "topology/writer.hpp"

namespace varnok {

namespace {
// Fortran-style formats; the .itp forms start with four atom indices, and the .rtp forms start
// with the four name words that rtp_line prepends.
const char* const periodic_itp = "(i6,3x,i6,3x,i6,3x,i6,5x,i5,4x,f10.3,4x,f10.5,i5,a)";
const char* const periodic_rtp = "(3x,a,a,a,a,i2,4x,f9.3,2x,f10.5,i4,1x,a)";
const char* const harmonic_itp = "(i6,3x,i6,3x,i6,3x,i6,5x,i5,4x,f10.3,4x,1p,e14.6,1x,a)";
const char* const harmonic_rtp = "(3x,a,a,a,a,i2,f13.3,2x,1p,e15.6,a)";
}  // namespace

// Unlike bonds and angles, a dihedral counts as rigid only when both central atoms j and k are
// rigid; rigid, entry and ffc are outputs.
Source dih_source(const TopologyWrite& w, const std::array<int, 4>& d, bool& rigid, FFDih& entry, std::string& ffc) {
    const int i = d[0], j = d[1], k = d[2], l = d[3];
    rigid = w.mode.rigid && w.rigid[static_cast<std::size_t>(j)] && w.rigid[static_cast<std::size_t>(k)];
    return pick_source(w.mode, TermKind::Dihedral, rigid, [&] { return findffdih(i, j, k, l, entry, ffc); });
}

// Repeats the source choice without writing anything and tells whether the dihedral would be
// written as periodic functype 9: no parameters, a guess, or a library entry with nterm above 0,
// since the library marks a harmonic entry with nterm -1.
bool dih_periodic(const TopologyWrite& w, const std::array<int, 4>& d) {
    bool rigid = false;
    FFDih entry;
    std::string ffc;
    const Source src = dih_source(w, d, rigid, entry, ffc);
    return src == Source::None || src == Source::Guess || (src == Source::Library && entry.nterm > 0);
}

void write_dihedrals(TopologyWrite& w) {
    State& s = st();
    const int ndih = s.ndih();
    if (ndih == 0) return;
    // dihflag ends up 1 for every dihedral written as functype 9 and stays 0 for Hessian-derived
    // and harmonic library terms.
    w.dihflag.assign(ndih, 0);
    say(" Outputting [ dihedrals ] field...");
    OutText& o = w.out;
    if (w.itp()) o.text("\n");
    o.text("[ dihedrals ] ; propers\n");
    if (w.itp()) {
        o.text(";  atom_i   atom_j   atom_k   atom_l  functype   d0 (Deg.)   k (kJ/mol/rad^2)    ; Case of functype=2\n"
               ";  atom_i   atom_j   atom_k   atom_l  functype  phase (Deg.)  kd (kJ/mol) pn     ; Case of "
               "functype=9\n");
    } else {
        o.text("; name_i    name_j    name_k    name_l   funct.   d0 (Deg.)  k (kJ/mol/rad^2)   ; Case of functype=2\n"
               "; name_i    name_j    name_k    name_l   funct. phase (Deg.) kd (kJ/mol) pn     ; Case of "
               "functype=9\n");
    }
    FFDih entry;
    for (int n = 1; n <= ndih; ++n) {
        if (ndih > 50000) showprog(n, ndih);
        const int i = s.dih[n][0], j = s.dih[n][1], k = s.dih[n][2], l = s.dih[n][3];
        const std::string &ti = s.a[i].atmtype, &tj = s.a[j].atmtype, &tk = s.a[k].atmtype, &tl = s.a[l].atmtype;
        std::string comment = base_comment(w, {i, j, k, l});
        std::string ffc;
        bool rigid = false;
        const Source src = dih_source(w, s.dih[n], rigid, entry, ffc);
        // .rtp lines start with the four names.
        const auto rtp_line = [&](const char* spec, std::initializer_list<FmtArg> rest) {
            std::vector<FmtArg> v{name_word(i), name_word(j), name_word(k), name_word(l)};
            v.insert(v.end(), rest);
            o.line(fmt_list(spec, v), names_of({i, j, k, l}));
        };
        // periodic has no finiteness check of its own, so the library loop checks each kd before
        // calling it.
        auto periodic = [&](double phase, double kd, int pn) {
            if (w.itp())
                o.line(fmt(periodic_itp, i, j, k, l, 9, phase, kd, pn, comment));
            else
                rtp_line(periodic_rtp, {9, phase, kd, pn, comment});
        };
        auto harmonic = [&](double d0, double kh) {
            check_finite("dihedral", {i, j, k, l}, kh);
            if (w.itp())
                o.line(fmt(harmonic_itp, i, j, k, l, 2, d0, kh, comment));
            else
                rtp_line(harmonic_rtp, {2, d0, kh, comment});
        };
        switch (src) {
            case Source::None:
                adddihmiss(ti, tj, tk, tl);
                w.dihflag[n] = 1;
                if (w.itp())
                    o.line(fmt("(i6,3x,i6,3x,i6,3x,i6,5x,i5,33x,a)", i, j, k, l, 9, comment));
                else
                    rtp_line("(3x,a,a,a,a)", {});
                break;
            case Source::Hessian: {
                if (!rigid) adddihmiss(ti, tj, tk, tl);
                double kh = calcdihparm(i, j, k, l);
                double d0 = atomdih(i, j, k, l);
                adddihderv(ti, tj, tk, tl, d0, kh);
                comment += hessian_comment(w);
                // Hessian dihedrals are written as harmonic functype 2, with the current geometry
                // angle as d0 and the constant converted by au2kJ alone.
                harmonic(d0, kh * units::au2kJ);
                break;
            }
            case Source::Library:
                comment += library_comment(w, ffc);
                // A harmonic library entry keeps its single term at index 0; a periodic entry
                // writes one functype 9 line per term, so nterm 3 gives three lines with the same
                // four atoms.
                if (entry.nterm < 0) {
                    harmonic(entry.p0[0], entry.kd[0]);
                } else {
                    for (int t = 0; t < entry.nterm; ++t) {
                        check_finite("dihedral", {i, j, k, l}, entry.kd[static_cast<std::size_t>(t)]);
                        periodic(entry.p0[static_cast<std::size_t>(t)], entry.kd[static_cast<std::size_t>(t)],
                                 entry.pn[static_cast<std::size_t>(t)]);
                    }
                    w.dihflag[n] = 1;
                }
                break;
            case Source::Guess:
                adddihmiss(ti, tj, tk, tl);
                comment += " " + guess_label({i, j, k, l}) + " missing";
                // A guessed dihedral becomes a zero-barrier periodic term (phase 0, kd 0,
                // multiplicity 1), which keeps the dihedral listed while adding no energy.
                periodic(0.0, 0.0, 1);
                w.dihflag[n] = 1;
                break;
        }
    }
}

}  // namespace varnok
