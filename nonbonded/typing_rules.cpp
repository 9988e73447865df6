/*
 * Assigns atom types, and optionally charges, from a file of typing rules. Each rule starts at a
 * line containing "$", whose header gives the type and an optional charge. The condition lines
 * that follow, up to a blank line or the next "$", each clear atoms from a candidate mask over all
 * atoms, and the atoms that remain get the type. A later rule overwrites what an earlier one set
 * for the same atom. The atoms are copied to a2 before any rule runs so the number of changed
 * types can be reported, and a2 is then cleared.
 */
#include "nonbonded/typing_rules.hpp"

#include <algorithm>
#include <vector>

#include "core/console.hpp"
#include "core/data_number.hpp"
#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/geometry.hpp"
#include "core/listread.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/textfile.hpp"
#include "core/units.hpp"
#include "nonbonded/charge_field.hpp"

namespace varnok {

namespace {

constexpr std::size_t maxlinelen = 200;
// Sentinel for "no charge in the header"; a rule charge of exactly -999 is therefore treated as
// absent.
constexpr double no_charge = -999.0;

// AngNone is an "ang" line that is neither angc nor angt; such lines are ignored.
enum class Cond { Nbond, Element, Bond, Dist, AngCentre, AngNeighbour, AngNone };

struct Group {
    int code = 0;              // bond code (bond)
    double lo = 0, hi = 0;     // range (dist, angles)
    std::string s1, s2;        // element symbols as two characters
};

bool read_line(TextFile& f, std::string& line) {
    if (!f.next_line(line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > maxlinelen) line.resize(maxlinelen);
    return true;
}

bool contains(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }

// The element symbol of an atom, compared below against the two-character symbols of a group.
const std::string_view& sym(int atom) { return ind2name[static_cast<std::size_t>(st().a[atom].index)]; }

// "lo-hi", split at its first "-"; both sides are required.
void read_range(const std::string& item, const std::string& where, double& lo, double& hi) {
    // Example: "1.0-1.5" gives lo 1.0 and hi 1.5; "-1-2" splits at its leading dash, leaves the
    // lower side empty and is refused.
    std::string r = item.substr(0, std::min<std::size_t>(item.size(), 30));
    std::size_t dash = r.find('-');
    std::string lot = dash == std::string::npos ? std::string() : r.substr(0, dash);
    std::string hit = dash == std::string::npos ? r : r.substr(dash + 1);
    if (trim(lot).empty() || trim(hit).empty())
        throw InputError("Unable to read the range \"" + r + "\" (written as lower-upper) of the typing rule in " +
                         where);
    ListReader(lot, "the lower bound of the range \"" + r + "\" in " + where) >> lo;
    ListReader(hit, "the upper bound of the range \"" + r + "\" in " + where) >> hi;
}

// Most groups an atom can satisfy: each takes its own neighbour (bond, dist)
// or its own pair of neighbours (angc) or of neighbour and its neighbour (angt).
int max_groups(Cond kind) {
    // With m = maxneigh: bond and dist allow m groups; angc allows m(m-1)/2 unordered neighbour
    // pairs; angt allows m(m-1) pairs, each neighbour J having at most m - 1 neighbours besides
    // the atom.
    if (kind == Cond::Bond || kind == Cond::Dist) return maxneigh;
    if (kind == Cond::AngCentre) return maxneigh * (maxneigh - 1) / 2;
    return maxneigh * (maxneigh - 1);
}

// The groups of a condition line; one more than max_groups at most, as a
// repeat count ("r*item") can ask for any number.
std::vector<Group> read_groups(const std::string& line, Cond kind, const std::string& where) {
    // The first five characters hold the keyword and are skipped.
    std::string text = line.size() > 5 ? line.substr(5) : std::string();
    int per = (kind == Cond::Bond || kind == Cond::Dist) ? 2 : 3;
    // Example: "bond 1 C 2 O" leaves four items, 4 / 2 = 2 groups; the cap stops a huge repeat
    // count from allocating without bound.
    int ngroup = std::min(numdatastr(text) / per, max_groups(kind) + 1);
    std::vector<Group> groups(static_cast<std::size_t>(ngroup));
    if (ngroup == 0) return groups;
    ListReader r(text, "the condition groups of the typing rule in " + where);
    for (Group& g : groups) {
        std::string range, a, b;
        if (kind == Cond::Bond) {
            r >> g.code >> a;
        } else if (kind == Cond::Dist) {
            r >> range >> a;
        } else {
            r >> range >> a >> b;
        }
        if (kind != Cond::Bond) read_range(range, where, g.lo, g.hi);
        // Symbols are padded or cut to two characters; s2 stays blank for bond and dist lines.
        g.s1 = fixlen(a, 2);
        g.s2 = fixlen(b, 2);
    }
    return groups;
}

bool in_range(double v, const Group& g) { return v >= g.lo && v <= g.hi; }

// Greedy matching of the neighbour groups of a "bond" or "dist" line.
bool match_neighbours(int i, Cond kind, const std::vector<Group>& groups) {
    const State& s = st();
    const std::vector<int>& nb = s.neigh[i];
    // used keeps one neighbour from satisfying two groups; each group takes the first fitting
    // unused neighbour without backtracking, so an earlier group can take the neighbour a later
    // group needed.
    std::vector<char> used(nb.size(), 0);
    for (const Group& g : groups) {
        bool found = false;
        for (std::size_t k = 0; k < nb.size(); ++k) {
            int j = nb[k];
            if (used[k] || sym(j) != g.s1) continue;
            if (kind == Cond::Bond) {
                int code = s.connmat(i, j);
                // Code -2 accepts any bond, meaning a nonzero connectivity entry; any other code
                // must match exactly.
                if (g.code == -2 ? code == 0 : code != g.code) continue;
            } else if (!in_range(atomdist(i, j) * units::b2a, g)) {
                continue;
            }
            used[k] = 1;
            found = true;
            break;
        }
        if (!found) return false;
    }
    return true;
}

// Greedy matching of the angle groups: pairs (j, k) of neighbours for an angle
// centred on the atom, or (J, K) with K a neighbour of J for an angle at J.
bool match_angles(int i, Cond kind, const std::vector<Group>& groups) {
    const State& s = st();
    struct Pair {
        int j, k;
        double ang;
    };
    std::vector<Pair> pairs;
    const std::vector<int>& nb = s.neigh[i];
    if (kind == Cond::AngCentre) {
        for (std::size_t p = 0; p < nb.size(); ++p)
            for (std::size_t q = p + 1; q < nb.size(); ++q) pairs.push_back({nb[p], nb[q], atomang(nb[p], i, nb[q])});
    } else {
        for (int j : nb)
            for (int k : s.neigh[j])
                if (k != i) pairs.push_back({j, k, atomang(i, j, k)});
    }
    std::vector<char> used(pairs.size(), 0);
    for (const Group& g : groups) {
        bool found = false;
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            if (used[p] || !in_range(pairs[p].ang, g)) continue;
            const auto& sj = sym(pairs[p].j);
            const auto& sk = sym(pairs[p].k);
            // angc accepts the two symbols in either order; angt requires s1 for the neighbour and
            // s2 for its neighbour.
            bool ok = kind == Cond::AngCentre ? ((sj == g.s1 && sk == g.s2) || (sj == g.s2 && sk == g.s1))
                                              : (sj == g.s1 && sk == g.s2);
            if (!ok) continue;
            used[p] = 1;
            found = true;
            break;
        }
        if (!found) return false;
    }
    return true;
}

// One condition line: removes the candidates that fail it.
void apply_condition(const std::string& line, const std::string& where, std::vector<char>& cand) {
    State& s = st();
    const int n = s.ncenter();
    Cond kind;
    // The keywords are found anywhere in the line, so "nbond" must be tested before "bond", which
    // it contains; an unrecognised line stops the program.
    if (contains(line, "nbond")) kind = Cond::Nbond;
    else if (contains(line, "element")) kind = Cond::Element;
    else if (contains(line, "bond")) kind = Cond::Bond;
    else if (contains(line, "dist")) kind = Cond::Dist;
    else if (line.compare(0, 3, "ang") == 0)
        kind = contains(line, "angc") ? Cond::AngCentre : contains(line, "angt") ? Cond::AngNeighbour : Cond::AngNone;
    else
        fatal_stop({fmt("(a)", " Error: Unable to recognize this line: " + std::string(rtrim(line))),
                    " Press ENTER button to exit program"});

    if (kind == Cond::AngNone) return;
    if (kind == Cond::Nbond || kind == Cond::Element) {
        std::string key;
        ListReader r(line, "the condition of the typing rule in " + where);
        if (kind == Cond::Nbond) {
            int nb = 0;
            r >> key >> nb;
            for (int i = 1; i <= n; ++i)
                if (cand[i - 1] && s.nneigh(i) != nb) cand[i - 1] = 0;
        } else {
            std::string symtext;
            r >> key >> symtext;
            std::string two = fixlen(symtext, 2);
            int idx = elename2idx(two);
            for (int i = 1; i <= n; ++i)
                if (cand[i - 1] && s.a[i].index != idx) cand[i - 1] = 0;
        }
        return;
    }
    std::vector<Group> groups = read_groups(line, kind, where);
    // One group more than any atom can satisfy removes every candidate.
    if (static_cast<int>(groups.size()) > max_groups(kind)) {   // no atom has enough neighbours
        std::fill(cand.begin(), cand.end(), 0);
        return;
    }
    for (int i = 1; i <= n; ++i) {
        if (!cand[i - 1]) continue;
        bool ok = (kind == Cond::Bond || kind == Cond::Dist) ? match_neighbours(i, kind, groups)
                                                              : match_angles(i, kind, groups);
        if (!ok) cand[i - 1] = 0;
    }
}

}  // namespace

int apply_typing_rules(const std::string& path) {
    State& s = st();
    const int n = s.ncenter();
    // Snapshot of all atoms before any rule runs, used only for the change count.
    s.a2 = s.a;
    TextFile f(path);
    std::string line;
    // Each pass finds the next line containing "$", continuing from the current position.
    while (loclabel(f, "$", false)) {
        read_line(f, line);
        const std::string hwhere = f.where();

        // Header: "$type" and an optional charge.
        std::string first;
        ListReader(line, "the header of the typing rule in " + hwhere) >> first;
        std::size_t dollar = first.find('$');
        // The type is the text after "$" in the first item, so "$CT" gives "CT".
        std::string rest = dollar == std::string::npos ? first : first.substr(dollar + 1);
        std::string type;
        ListReader(rest, "the atom type of the typing rule in " + hwhere) >> type;
        if (type.size() > 10) type.resize(10);
        double q = no_charge;
        {
            std::string skip;
            // In guarded mode a header without a readable second number leaves q at the sentinel.
            ListReader r(line, "the charge of the typing rule", hwhere, ListReader::Mode::Guarded);
            r >> skip >> q;
            if (!r.ok()) q = no_charge;
            if (q != no_charge) checked_number(q, q, charge_field, false, "the charge of the typing rule", hwhere);
        }

        std::vector<char> cand(static_cast<std::size_t>(n), 1);
        while (read_line(f, line)) {
            if (trim(line).empty()) break;
            // A "$" line starts the next rule, so it is put back for the next search.
            if (contains(line, "$")) {
                f.backspace();
                break;
            }
            apply_condition(line, f.where(), cand);
        }
        // A rule with no condition lines matches every atom.
        for (int i = 1; i <= n; ++i) {
            if (!cand[i - 1]) continue;
            s.a[i].atmtype = type;
            if (q != no_charge) s.a[i].charge = q;
        }
    }
    int changed = 0;
    for (int i = 1; i <= n; ++i)
        if (rtrim(s.a[i].atmtype) != rtrim(s.a2[i].atmtype)) ++changed;
    s.a2.clear();
    say(fmt("(\" Atom types of\",i6,\" atoms are newly determined\")", changed));
    return changed;
}

}  // namespace varnok
