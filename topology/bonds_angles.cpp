// The [ bonds ] and [ angles ] sections and the bond-bond cross term.
#include "core/console.hpp"
#include "core/format.hpp"
#include "core/geometry.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"
#include "hessian/hessric.hpp"
#include "hessian/methods.hpp"
#include "topology/lookups.hpp"
#include "topology/writer.hpp"

namespace varnok {

namespace {
// Fallback constants for the Guess source, in the units of the section headers: bonds in
// kJ/mol/nm^2 and angles in kJ/mol/rad^2.
constexpr double guess_bond_k = 250000.0;    // kJ/mol/nm^2
constexpr double guess_angle_k = 500.0;      // kJ/mol/rad^2

// Applied to every atomdist result below: units::b2a gives Å, and the division by 10 turns Å into
// nm.
double bohr2nm(double r) { return r * units::b2a / 10; }
}  // namespace

// Writes one [ bonds ] line per entry of s.bond, choosing a parameter source for each and
// recording missing or derived types along the way; nothing at all is written when there are no
// bonds.
void write_bonds(TopologyWrite& w) {
    State& s = st();
    if (s.nbond() == 0) return;
    say(" Outputting [ bonds ] field...");
    OutText& o = w.out;
    if (w.itp()) o.text("\n");
    o.text("[ bonds ]\n");
    o.text(w.itp() ? ";  atom_i   atom_j  functype      r0 (nm)    k (kJ/mol/nm^2)\n"
                   : "; name_i       name_j          r0 (nm)    k (kJ/mol/nm^2)\n");
    for (const auto& b : s.bond) {
        const int i = b[0], j = b[1];
        const std::string& ti = s.a[i].atmtype;
        const std::string& tj = s.a[j].atmtype;
        // In .itp mode the comment starts with the atom names; the source notes are appended to it
        // below.
        std::string comment = base_comment(w, {i, j});
        double r0 = 0, k = 0;
        std::string ffc;
        // A bond counts as rigid when either of its atoms is in the rigid set, and only when the
        // mode enables rigid handling.
        const bool rigid = w.mode.rigid && w.any_rigid({i, j});
        // The library search is handed over as a callable, and pick_source decides the source from
        // mode, term kind and rigidity; findffbond fills r0, k and ffc by reference.
        Source src = pick_source(w.mode, TermKind::Bond, rigid, [&] { return findffbond(i, j, r0, k, ffc); });
        switch (src) {
            // With no parameters the line carries only the atoms (plus functype 1 in .itp), and
            // continue skips the finiteness check and the full line at the bottom.
            case Source::None:
                addbondmiss(ti, tj);
                if (w.itp())
                    o.line(fmt("(i6,3x,i6,5x,i5,30x,a)", i, j, 1, comment));
                else
                    o.line(fmt("(3x,a,3x,a)", name_word(i), name_word(j)), names_of({i, j}));
                continue;
            case Source::Hessian: {
                // Only non-rigid bonds are reported as missing here; addbondderv records the
                // derived length and constant in either case.
                if (!rigid) addbondmiss(ti, tj);
                double kh = calcbondparm(i, j);
                double r = atomdist(i, j);
                addbondderv(ti, tj, r, kh);
                r0 = bohr2nm(r);
                // Multiplying by 100 turns a per-Å^2 constant into a per-nm^2 one, since 1/Å^2
                // equals 100/nm^2.
                k = kh * units::au2kJ_A2 * 100;
                comment += hessian_comment(w);
                break;
            }
            case Source::Library:
                comment += library_comment(w, ffc);
                break;
            case Source::Guess:
                addbondmiss(ti, tj);
                // The guessed equilibrium length is the current geometry distance, so only k is a
                // fixed value.
                r0 = bohr2nm(atomdist(i, j));
                k = guess_bond_k;
                comment += " " + guess_label({i, j}) + " missing and simply guessed";
                break;
        }
        // A non-finite constant only triggers a warning; the line is still written.
        check_finite("bond", {i, j}, k);
        if (w.itp())
            o.line(fmt("(i6,3x,i6,5x,i5,4x,f12.6,3x,1p,e14.6,a)", i, j, 1, r0, k, comment));
        else
            o.line(fmt("(3x,a,3x,a,f12.6,3x,1p,e14.6,a)", name_word(i), name_word(j), r0, k, comment),
                   names_of({i, j}));
    }
}

// Same flow as write_bonds for angle triples; in addition, angflag marks each angle whose
// parameters came from the Hessian, and write_cross_terms reads it afterwards, so it must run
// after this.
void write_angles(TopologyWrite& w) {
    State& s = st();
    const int nangle = s.nangle();
    if (nangle == 0) return;
    say(" Outputting [ angles ] field...");
    OutText& o = w.out;
    if (w.itp()) o.text("\n");
    o.text("[ angles ]\n");
    o.text(w.itp() ? ";  atom_i   atom_j   atom_k  functype    a0 (Deg.)  k (kJ/mol/rad^2)\n"
                   : "; name_i    name_j    name_k      a0 (Deg.)  k (kJ/mol/rad^2)\n");
    w.angflag.assign(nangle, 0);
    for (int n = 1; n <= nangle; ++n) {
        // Progress is shown only for very large systems, those with more than 50000 angles.
        if (nangle > 50000) showprog(n, nangle);
        const int i = s.angle[n][0], j = s.angle[n][1], k = s.angle[n][2];
        const std::string& ti = s.a[i].atmtype;
        const std::string& tj = s.a[j].atmtype;
        const std::string& tk = s.a[k].atmtype;
        std::string comment = base_comment(w, {i, j, k});
        double a0 = 0, kang = 0;
        std::string ffc;
        const bool rigid = w.mode.rigid && w.any_rigid({i, j, k});
        Source src =
            pick_source(w.mode, TermKind::Angle, rigid, [&] { return findffang(i, j, k, a0, kang, ffc); });
        switch (src) {
            case Source::None:
                addangmiss(ti, tj, tk);
                if (w.itp())
                    o.line(fmt("(i6,3x,i6,3x,i6,5x,i5,32x,a)", i, j, k, 1, comment));
                else
                    o.line(fmt("(3x,a,a,a)", name_word(i), name_word(j), name_word(k)), names_of({i, j, k}));
                continue;
            case Source::Hessian: {
                if (!rigid) addangmiss(ti, tj, tk);
                // a0 comes from the current geometry in degrees, matching the a0 column; the
                // constant needs only the energy conversion, because radians carry no length unit.
                a0 = atomang(i, j, k);
                double kh = calcangleparm(i, j, k);
                addangderv(ti, tj, tk, a0, kh);
                kang = kh * units::au2kJ;
                comment += hessian_comment(w);
                w.angflag[n] = 1;
                break;
            }
            case Source::Library:
                comment += library_comment(w, ffc);
                break;
            case Source::Guess:
                addangmiss(ti, tj, tk);
                a0 = atomang(i, j, k);
                kang = guess_angle_k;
                comment += " " + guess_label({i, j, k}) + " missing and simply guessed";
                break;
        }
        check_finite("angle", {i, j, k}, kang);
        if (w.itp())
            o.line(fmt("(i6,3x,i6,3x,i6,5x,i5,4x,f10.3,4x,1p,e14.6,a)", i, j, k, 1, a0, kang, comment));
        else
            o.line(fmt("(3x,a,a,a,f8.3,4x,1p,e14.6,a)", name_word(i), name_word(j), name_word(k), a0, kang, comment),
                   names_of({i, j, k}));
    }
}

// Emits bond-bond cross terms as functype 3 [ angles ] lines, only for Hessian-derived angles,
// only in .itp output and only when k_method is 4.
void write_cross_terms(TopologyWrite& w) {
    State& s = st();
    if (s.k_method != 4 || !w.itp() || s.nangle() == 0) return;
    bool any = false;
    // Returning early when no angle is flagged keeps an empty section heading out of the file.
    for (int f : w.angflag) any = any || f == 1;
    if (!any) return;
    OutText& o = w.out;
    o.line(fmt("(/,a)", "[ angles ] ; bond-bond cross term"));
    o.text(";  atom_i   atom_j   atom_k  functype   r0_ij (nm)  r0_jk (nm)   k (kJ/mol/nm^2)\n");
    const char* warn = "(\" Warning: Unable to find redundant internal coordinate between atoms\",2i6,\" ! Cross term "
                       "cannot be yielded\")";
    for (int n = 1; n <= s.nangle(); ++n) {
        if (w.angflag[n] != 1) continue;
        const int i = s.angle[n][0], j = s.angle[n][1], k = s.angle[n][2];
        std::string comment = base_comment(w, {i, j, k});
        // findric gives the redundant internal coordinate of each bond, or 0 when none exists;
        // both bonds i-j and j-k are needed.
        int p = findric(i, j), q = findric(j, k);
        if (p > 0 && q > 0) {
            // The coupling constant is the off-diagonal Hessian element between the two bond
            // coordinates, converted like a bond constant to kJ/mol/nm^2; both reference lengths
            // come from the current geometry.
            double kc = s.hessric(p, q) * units::au2kJ_A2 * 100;
            double rij = bohr2nm(atomdist(i, j)), rjk = bohr2nm(atomdist(j, k));
            check_finite("cross term", {i, j, k}, kc);
            o.line(fmt("(i6,3x,i6,3x,i6,5x,i5,4x,f12.6,f12.6,3x,1p,e14.6,a)", i, j, k, 3, rij, rjk, kc, comment));
        } else {
            // An angle with a missing coordinate gets one console warning per missing bond and no
            // output line.
            if (p == 0) say(fmt(warn, i, j));
            if (q == 0) say(fmt(warn, j, k));
        }
    }
}

}  // namespace varnok
