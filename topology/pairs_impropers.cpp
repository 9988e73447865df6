// The [ pairs ] section (1-4 pairs of the periodic dihedrals) and the
// improper dihedrals.
#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "core/console.hpp"
#include "core/format.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "topology/lookups.hpp"
#include "topology/writer.hpp"

namespace varnok {

namespace {
// Unordered atom pair as one key.
std::uint64_t pair_key(int p, int q) {
    if (p > q) std::swap(p, q);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p)) << 32) | static_cast<std::uint32_t>(q);
}

constexpr double guess_imp_p0 = 180.0;     // degrees
constexpr double guess_imp_kd = 4.6024;    // kJ/mol (1.1 kcal/mol)
constexpr int guess_imp_pn = 2;
}  // namespace

void write_pairs(TopologyWrite& w) {
    if (!w.itp()) return;
    State& s = st();
    say(" Generating and outputting pairs field...");
    const int ndih = s.ndih();
    // End pairs of the angles (common bonded partner: three- and five-membered rings).
    std::unordered_set<std::uint64_t> angle_ends;
    if (ndih > 0 || !s.lindih.empty()) {
        angle_ends.reserve(static_cast<std::size_t>(s.nangle()) * 2);
        for (const auto& a : s.angle) angle_ends.insert(pair_key(a[0], a[2]));
    }
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::array<int, 4>> pairlist;
    auto consider = [&](const std::array<int, 4>& t) {
        const int p = t[0], q = t[3];
        if (!seen.insert(pair_key(p, q)).second) return;
        if (s.connmat(p, q) != 0) return;
        if (angle_ends.count(pair_key(p, q))) return;
        pairlist.push_back(t);
    };
    for (int d = 1; d <= ndih; ++d) {
        if (ndih > 50000) showprog(d, ndih);
        if (w.dihflag[d] == 1) consider(s.dih[d]);
    }
    // The near-linear dihedrals are not written, but their ends are 1-4
    // neighbours all the same: they keep the pair a periodic line would give.
    for (const auto& t : s.lindih)
        if (dih_periodic(w, t)) consider(t);
    OutText& o = w.out;
    if (pairlist.empty()) {
        o.line(fmt("(/,a)", "; No pair needs to generate"));
        return;
    }
    o.line(fmt("(/,a)", "[ pairs ] ; Yielded based on rotatable dihedrals"));
    o.text(";  atom_i   atom_j  functype\n");
    for (const auto& t : pairlist)
        o.line(fmt("(i6,3x,i6,5x,i5,a)", t[0], t[3], 1, base_comment(w, {t[0], t[1], t[2], t[3]})));
}

void write_impropers(TopologyWrite& w) {
    if (!w.mode.impropers) return;
    State& s = st();
    say(" Generating and outputting impropers field...");
    // Centre names of the improper table (a centre of three or more characters matches no atom).
    std::unordered_set<std::string> centres;
    for (const auto& e : s.ff.imp)
        if (e.name[2].size() <= 2) centres.insert(e.name[2]);
    std::vector<std::array<int, 4>> implist;
    for (int i = 1; i <= s.ncenter(); ++i) {
        if (s.nneigh(i) != 3) continue;
        std::string c2(rtrim(s.a[i].atmtype.substr(0, 2)));
        if (!centres.count(c2)) continue;
        // The three bonded partners in ascending order, the centre third (a
        // bond of the atom to itself names no partner).
        const std::vector<int>& p = s.neigh[i];
        if (std::find(p.begin(), p.end(), i) != p.end()) continue;
        implist.push_back({p[0], p[1], i, p[2]});
    }
    w.nimp = static_cast<int>(implist.size());
    OutText& o = w.out;
    if (implist.empty()) {
        o.line(fmt("(/,a)", "; No improper needs to generate"));
        return;
    }
    if (w.itp()) {
        o.text("\n[ dihedrals ] ; impropers\n"
               "; atom_i   atom_j   atom_k   atom_l  functype  phase (Deg.)  kd (kJ/mol)  pn\n");
    } else {
        o.text("[ impropers ]\n"
               ";name_i    name_j    name_k    name_l   funct. phase (Deg.) kd (kJ/mol) pn\n");
    }
    for (const auto& e : implist) {
        const int n1 = e[0], n2 = e[1], c = e[2], n3 = e[3];
        std::string comment = base_comment(w, {n1, n2, c, n3});
        auto types = [&] { addimpmiss(s.a[n1].atmtype, s.a[n2].atmtype, s.a[c].atmtype, s.a[n3].atmtype); };
        if (w.imode == 1) {
            types();
            if (w.itp())
                o.line(fmt("(i6,3x,i6,3x,i6,3x,i6,5x,i5,33x,a)", n1, n2, c, n3, 4, comment));
            else
                o.line(fmt("(3x,a,a,a,a)", name_word(n1), name_word(n2), name_word(c), name_word(n3)),
                       names_of({n1, n2, c, n3}));
            continue;
        }
        double kd = 0, p0 = 0;
        int pn = 0;
        std::string ffc;
        if (findffimp(n1, n2, c, n3, kd, p0, pn, ffc)) {
            comment += (w.itp() ? ", prebuilt " : " ") + std::string(rtrim(ffc));
        } else {
            comment += w.itp() ? ", guess (same as GAFF X -X -ca-ha)" : " Guess (same as GAFF X -X -ca-ha)";
            types();
            p0 = guess_imp_p0;
            kd = guess_imp_kd;
            pn = guess_imp_pn;
        }
        check_finite("improper", {n1, n2, c, n3}, kd);
        if (w.itp())
            o.line(fmt("(i6,3x,i6,3x,i6,3x,i6,5x,i5,4x,f10.3,4x,f10.5,i5,a)", n1, n2, c, n3, 4, p0, kd, pn, comment));
        else
            o.line(fmt("(2x,a,a,a,a,i2,2x,f9.3,4x,f10.5,i4,a)", name_word(n1), name_word(n2), name_word(c),
                       name_word(n3), 4, p0, kd, pn, comment),
                   names_of({n1, n2, c, n3}));
    }
}

}  // namespace varnok
