// The closing summary of a topology write and the FFderiv.txt statistics of
// its Hessian-derived terms.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console.hpp"
#include "core/format.hpp"
#include "core/state.hpp"
#include "core/units.hpp"
#include "topology/writer.hpp"

namespace varnok {

namespace {

struct BlockTexts {
    const char* none;            // no term of the kind
    const char* mode1;           // title, mode 1
    const char* guessed;         // title, modes 4 and 6
    const char* derived;         // title, modes 2, 3, 5, 7
    const char* no_missing;      // nothing recorded, modes 4 and 6
    const char* no_derived;      // nothing recorded, modes 2, 3, 5, 7
};

const BlockTexts bond_texts{
    " No bond term", " Involved bond types:",
    " Missing bond types (equilibrium length comes from current geometry, while force constant is arbitrary "
    "guessed):",
    " Bond types derived by Hessian:", " No missing bond types", " No bond type needs to be derived by Hessian"};
const BlockTexts angle_texts{
    " No angle term", " Involved angle types:",
    " Missing angle types (equilibrium angle comes from current geometry, while force constant is arbitrary "
    "guessed):",
    " Angle types derived by Hessian:", " No missing angle types", " No angle type needs to be derived by Hessian"};
// The mode-1 title here is the only one of the three kinds without a closing colon, so the
// dihedral block in mode 1 prints exactly this text before its numbered lines.
const BlockTexts dih_texts{" No dihedral term",
                           " Involved dihedral types",
                           " Missing dihedral types (rotational barriers are set to zero):",
                           " Dihedral types derived by Hessian (represented as harmonic potential):",
                           " No missing dihedral types",
                           " No dihedral type needs to be derived by Hessian"};

// Builds the arguments of one numbered line: the index k first, then the N type names in order,
// matching layouts with one i6 and N a items; k 3 with names c3 and hc gives 3, "c3", "hc".
template <std::size_t N>
std::vector<FmtArg> names_args(int k, const std::array<std::string, N>& names) {
    std::vector<FmtArg> v{k};
    for (const auto& n : names) v.emplace_back(n);
    return v;
}

// Picks one outcome: no term of the kind prints the none text; recorded types print a title then
// one numbered line each; nothing recorded prints the no-missing or no-derived line, except in
// mode 1, which then prints only the closing blank line.
template <std::size_t N>
void block(int imode, int nterm, const Vec1<std::array<std::string, N>>& miss, const BlockTexts& t,
           const char* layout) {
    const bool guessed = imode == 4 || imode == 6;
    if (nterm == 0) {
        say(t.none);
    } else if (miss.size() > 0) {
        // Mode 1 lists the involved types, modes 4 and 6 the guessed ones, and every other mode
        // the Hessian-derived ones.
        say(imode == 1 ? t.mode1 : guessed ? t.guessed : t.derived);
        // The list is indexed from 1, so k runs from 1 to size and also serves as the printed
        // number.
        for (int k = 1; k <= miss.size(); ++k) say(fmt_list(layout, names_args(k, miss[k])));
    } else if (imode != 1) {
        say(guessed ? t.no_missing : t.no_derived);
    }
    say("");
}

// Groups of equal type combinations (forward or reversed), in order of first entry.
template <std::size_t N>
void statistics(OutText& o, const Vec1<DervRec<N>>& recs, const char* head, const char* kline,
                const char* vline, double kfac, double vfac) {
    // One flag per record, with index 0 unused because records start at 1; a set flag means the
    // record already belongs to a group, so each record is counted in exactly one group.
    std::vector<char> used(static_cast<std::size_t>(recs.size()) + 1, 0);
    int group = 0;
    // Each record not yet grouped starts a new group, and the inner scan begins at first because
    // every earlier match is already flagged.
    for (int first = 1; first <= recs.size(); ++first) {
        if (used[static_cast<std::size_t>(first)]) continue;
        const auto& g = recs[first].name;
        auto rev = g;
        std::reverse(rev.begin(), rev.end());
        int count = 0;
        double ksum = 0, kmin = 0, kmax = 0, vsum = 0, vmin = 0, vmax = 0;
        double vs = 0, vc = 0;    // circular mean of angles
        for (int m = first; m <= recs.size(); ++m) {
            if (used[static_cast<std::size_t>(m)]) continue;
            const auto& r = recs[m];
            // A record joins the group when its names equal the first record's names forward or
            // reversed, so c3-hc and hc-c3 are counted together under the first record's order.
            if (r.name != g && r.name != rev) continue;
            used[static_cast<std::size_t>(m)] = 1;
            // Minimum and maximum start from the first matching record; record first always
            // matches itself, so count is at least 1 and the averages never divide by zero.
            if (count == 0) {
                kmin = kmax = r.k;
                vmin = vmax = r.value;
            }
            ++count;
            ksum += r.k;
            vsum += r.value;
            kmin = std::min(kmin, r.k);
            kmax = std::max(kmax, r.k);
            vmin = std::min(vmin, r.value);
            vmax = std::max(vmax, r.value);
            // The sine and cosine sums are gathered for every kind, but only the four-name kind
            // uses them.
            vs += std::sin(r.value * units::deg2rad);
            vc += std::cos(r.value * units::deg2rad);
        }
        ++group;
        std::vector<FmtArg> h{group};
        for (const auto& n : g) h.emplace_back(n);
        h.emplace_back(count);
        o.line(fmt_list(head, h));
        o.line(fmt(kline, ksum / count * kfac, kmin * kfac, kmax * kfac));
        // Signed dihedrals average on the circle (+179 and -179 give 180, not 0).
        double vavg = N == 4 ? std::atan2(vs, vc) * units::rad2deg : vsum / count;
        // Minimum and maximum stay the signed values, so a group at +179 and -179 reports -179 and
        // 179 around an average near ±180.
        o.line(fmt(vline, vavg * vfac, vmin * vfac, vmax * vfac));
    }
}

}  // namespace

// The bond, angle and dihedral blocks take their term counts from the state, while the improper
// count comes from this write, so the improper section must run first.
void write_summary(const TopologyWrite& w) {
    const State& s = st();
    const TermTypeLists& t = s.terms;
    say("");
    block(w.imode, s.nbond(), t.bond_miss, bond_texts, "(i6,2x,a,\"-\",a)");
    block(w.imode, s.nangle(), t.ang_miss, angle_texts, "(i6,2x,a,\"-\",a,\"-\",a)");
    block(w.imode, s.ndih(), t.dih_miss, dih_texts, "(i6,2x,a,\"-\",a,\"-\",a,\"-\",a)");
    if (w.nimp == 0) {
        say(" No improper term");
    } else if (t.imp_miss.size() > 0) {
        say(w.imode == 1 ? " Involved improper types"
                         : " Missing improper types (using GAFF X -X -ca-ha parameter instead):");
        for (int k = 1; k <= t.imp_miss.size(); ++k)
            say(fmt_list("(i6,2x,a,\"-\",a,\"-\",a,\"-\",a)", names_args(k, t.imp_miss[k])));
    } else {
        say(" No missing improper types");
    }
}

bool write_ffderiv(Outputs& request) {
    const TermTypeLists& t = st().terms;
    // With all three derived lists empty, no file is added to the request and the caller gets
    // false.
    if (t.bond_derv.empty() && t.ang_derv.empty() && t.dih_derv.empty()) return false;
    OutText& o = request.add(ffderiv_file);
    bool first = true;
    // Puts two blank lines between sections but none before the first, whichever lists are
    // present.
    auto title = [&](const char* text) {
        if (!first) o.text("\n\n");
        first = false;
        o.text(std::string(text) + "\n");
    };
    if (!t.bond_derv.empty()) {
        title(" ***** Statistical information of derived bond types:");
        statistics(o, t.bond_derv, "(/,i6,\"  Type: \",a,\"-\",a,\"  Times of evaluations:\",i6)",
                   "(\" Avg, min, max of k: \",3f12.2,\" kcal/mol/A^2\")",
                   "(\" Avg, min, max of r0:\",3f12.6,\" Angstrom\")", units::au2kcal_A2, units::b2a);
    }
    if (!t.ang_derv.empty()) {
        title(" ***** Statistical information of derived angle types:");
        statistics(o, t.ang_derv, "(/,i6,\"  Type: \",a,\"-\",a,\"-\",a,\"  Times of evaluations:\",i6)",
                   "(\" Avg, min, max of k: \",3f12.2,\" kcal/mol/rad^2\")",
                   "(\" Avg, min, max of a0:\",3f10.3,\" degree\")", units::au2kcal, 1.0);
    }
    if (!t.dih_derv.empty()) {
        title(" ***** Statistical information of derived dihedral types:");
        statistics(o, t.dih_derv, "(/,i6,\"  Type: \",a,\"-\",a,\"-\",a,\"-\",a,\"  Times of evaluations:\",i6)",
                   "(\" Avg, min, max of k: \",3f13.2,\" kcal/mol/rad^2\")",
                   "(\" Avg, min, max of d0:\",3f10.3,\" degree\")", units::au2kcal, 1.0);
    }
    // The reminder is written once at the end, whichever sections were present.
    o.line(fmt("(/,a)",
               " Remind: If you will write the above force constant(s) into bonded_param.dat, the value should be "
               "divided by 2"));
    return true;
}

void say_ffderiv_written() {
    say(fmt("(/,a)", " Values and statistical information of derived harmonic force field parametes have been "
                     "outputted to FFderiv.txt in current folder"));
}

}  // namespace varnok
