/*
 * Matches the atom types of a bond, angle, dihedral or improper against the loaded library
 * st().ff. It also keeps, for one topology write, the lists of type combinations that had no
 * library entry or were derived from the Hessian. Each lookup scans the entry table, which is
 * numbered from 1, and a memo keyed by the queried type tuple saves repeat scans while the
 * library's generation and table sizes stay the same. The missing lists are deduplicated through
 * hash sets of order-free keys, which are rebuilt whenever a list was changed outside these
 * functions. clear_term_lists resets the lists, the sets and the memo together.
 */
#include "topology/lookups.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/state.hpp"
#include "core/text.hpp"

namespace varnok {

namespace {

constexpr std::size_t maxnamelen = 10;
// With a NUL between names, the split points stay distinct: "ab"+"c" and "a"+"bc" give different
// keys, as long as no type name holds a NUL.
constexpr char sep = '\0';   // between the names of a key

// A type as its 10-character field compares: first 10 characters, trailing
// blanks ignored.
std::string_view tkey(std::string_view t) { return rtrim(t.substr(0, std::min(t.size(), maxnamelen))); }

// Type of atom i in key form, e.g. a field "ca   " gives "ca".
std::string_view type_of(int i) { return tkey(st().a[i].atmtype); }

bool is_wild(const std::string& n) { return n == "X"; }

template <std::size_t N>
std::string joined(const std::array<std::string, N>& names) {
    // Names joined with "-", e.g. {"c3","ca"} gives "c3-ca"; this is the ffcomment text the
    // lookups return.
    std::string s = names[0];
    for (std::size_t k = 1; k < N; ++k) s += "-" + names[k];
    return s;
}

template <class... T>
std::string key_of(std::string_view first, T... rest) {
    // The fold appends a separator and then each further name, in order: key_of("c3","ca") is
    // "c3", NUL, "ca".
    std::string k(first);
    ((k += sep, k += rest), ...);
    return k;
}

// Entry found for each query tuple of the current library (0: none). Only a
// library that a load numbered is memoised; the memo follows its generation
// and table sizes.
struct LookupMemo {
    // Generation 0 means the memo holds nothing valid, and sizes of -1 never equal a real size, so
    // the first usable() call with a numbered library always resets and adopts that library.
    int generation = 0;
    int nbond = -1, nang = -1, ndih = -1, nimp = -1;
    std::unordered_map<std::string, int> bond, ang, dih, imp;

    bool usable() {
        const FFLibrary& ff = st().ff;
        // A library without a load number is never memoised, so every query scans again.
        if (ff.generation == 0) return false;
        // Entries added or removed without a new generation still change a size, and that also
        // discards stale entry numbers.
        if (ff.generation != generation || ff.bond.size() != nbond || ff.ang.size() != nang ||
            ff.dih.size() != ndih || ff.imp.size() != nimp) {
            clear();
            generation = ff.generation;
            nbond = ff.bond.size();
            nang = ff.ang.size();
            ndih = ff.dih.size();
            nimp = ff.imp.size();
        }
        return true;
    }
    void clear() {
        generation = 0;
        bond.clear();
        ang.clear();
        dih.clear();
        imp.clear();
    }
};
LookupMemo memo;

template <class Scan>
int memoised(std::unordered_map<std::string, int>& map, std::string key, Scan scan) {
    // A query is scanned once per library state; later identical queries return the stored entry
    // number, including 0 for no match.
    if (!memo.usable()) return scan();
    auto it = map.find(key);
    if (it != map.end()) return it->second;
    int n = scan();
    map.emplace(std::move(key), n);
    return n;
}

// Hash index of one missing list: the order-free keys of its entries. It
// follows the list: when the list was emptied or changed elsewhere, it is
// rebuilt from the list.
struct MissIndex {
    std::unordered_set<std::string> keys;
    int count = 0;
    std::string lastkey;

    template <class List, class KeyOf>
    void sync(const List& list, KeyOf keyof) {
        // The list is unchanged since the last sync when it has the same length and the same last
        // entry; with 1-based lists, list[count] is the last one.
        if (list.size() == count && (count == 0 || keyof(list[count]) == lastkey)) return;
        keys.clear();
        for (const auto& e : list) keys.insert(keyof(e));
        count = list.size();
        // An empty list leaves lastkey empty, so the next sync of a still-empty list returns at
        // once.
        lastkey = count > 0 ? keyof(list[count]) : std::string();
    }
    // Records the key; false when it was there already.
    bool insert(const std::string& key) {
        // Only a new key advances count and lastkey, which mirrors the push_back the caller then
        // does, so the next sync finds the list unchanged and does not rebuild.
        if (!keys.insert(key).second) return false;
        ++count;
        lastkey = key;
        return true;
    }
    void clear() {
        keys.clear();
        count = 0;
        lastkey.clear();
    }
};
MissIndex bondidx, angidx, dihidx, impidx;

// Order-free keys: a pair either way round; a triple with its ends either way
// round; a quadruple forward or reversed; an improper by its centre and its
// outer three in any order.
std::string bond_key(std::string_view a, std::string_view b) { return a <= b ? key_of(a, b) : key_of(b, a); }
// The middle type stays in place and the ends are ordered, so ("oh","c3","hc") and
// ("hc","c3","oh") both give hc, c3, oh.
std::string ang_key(std::string_view a, std::string_view c, std::string_view b) {
    return a <= b ? key_of(a, c, b) : key_of(b, c, a);
}
std::string dih_key(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
    // The smaller of the forward and reversed keys: for c3-ca-ca-hc the forward key starts "c3" <
    // "hc", so it is kept, and hc-ca-ca-c3 maps to the same key.
    std::string f = key_of(a, b, c, d), r = key_of(d, c, b, a);
    return f <= r ? f : r;
}
std::string imp_key(std::string_view a, std::string_view b, std::string_view centre, std::string_view d) {
    // The centre comes first, then the outer three sorted: ("oh","hc","c","o") gives c, hc, o, oh.
    std::array<std::string_view, 3> o{a, b, d};
    std::sort(o.begin(), o.end());
    return key_of(centre, o[0], o[1], o[2]);
}

// These adapters let MissIndex::sync rebuild from stored name arrays with the same keys the add
// functions insert.
std::string bond_key_of(const std::array<std::string, 2>& e) { return bond_key(e[0], e[1]); }
std::string ang_key_of(const std::array<std::string, 3>& e) { return ang_key(e[0], e[1], e[2]); }
std::string dih_key_of(const std::array<std::string, 4>& e) { return dih_key(e[0], e[1], e[2], e[3]); }
std::string imp_key_of(const std::array<std::string, 4>& e) { return imp_key(e[0], e[1], e[2], e[3]); }

}  // namespace

bool findffbond(int i, int j, double& r0_nm, double& k, std::string& ffcomment) {
    const FFLibrary& ff = st().ff;
    const std::string_view a = type_of(i), b = type_of(j);
    // The memo key is the ordered query pair, so (a,b) and (b,a) are memoised separately, but the
    // symmetric test gives both the same first match.
    const int n = memoised(memo.bond, key_of(a, b), [&] {
        for (int m = 1; m <= ff.bond.size(); ++m) {
            const auto& nm = ff.bond[m].name;
            if ((nm[0] == a && nm[1] == b) || (nm[0] == b && nm[1] == a)) return m;
        }
        return 0;
    });
    if (n == 0) return false;
    const FFBond& e = ff.bond[n];
    r0_nm = e.r0;
    k = e.k;
    ffcomment = joined(e.name);
    return true;
}

bool findffang(int i, int j, int k, double& a0_deg, double& kang, std::string& ffcomment) {
    const FFLibrary& ff = st().ff;
    const std::string_view a = type_of(i), c = type_of(j), b = type_of(k);
    // The centre must match exactly and the ends may be either way round; the lowest-numbered
    // matching entry wins.
    const int n = memoised(memo.ang, key_of(a, c, b), [&] {
        for (int m = 1; m <= ff.ang.size(); ++m) {
            const auto& nm = ff.ang[m].name;
            if (nm[1] == c && ((nm[0] == a && nm[2] == b) || (nm[0] == b && nm[2] == a))) return m;
        }
        return 0;
    });
    if (n == 0) return false;
    const FFAng& e = ff.ang[n];
    a0_deg = e.a0;
    kang = e.k;
    ffcomment = joined(e.name);
    return true;
}

bool findffdih(int i, int j, int k, int l, FFDih& entry, std::string& ffcomment) {
    const FFLibrary& ff = st().ff;
    const std::string_view ti = type_of(i), tj = type_of(j), tk = type_of(k), tl = type_of(l);
    // The last matching entry wins: scan from the end.
    const int n = memoised(memo.dih, key_of(ti, tj, tk, tl), [&] {
        for (int m = ff.dih.size(); m >= 1; --m) {
            const auto& nm = ff.dih[m].name;
            // "X" is accepted only at the outer positions and the middle two must match exactly;
            // rev is the same test for the tuple read as l,k,j,i.
            const bool fwd = (nm[0] == ti || is_wild(nm[0])) && nm[1] == tj && nm[2] == tk && (nm[3] == tl || is_wild(nm[3]));
            const bool rev = (nm[0] == tl || is_wild(nm[0])) && nm[1] == tk && nm[2] == tj && (nm[3] == ti || is_wild(nm[3]));
            if (fwd || rev) return m;
        }
        return 0;
    });
    if (n == 0) return false;
    const FFDih& e = ff.dih[n];
    entry.name = e.name;
    entry.nterm = e.nterm;
    // Only the first |nterm| slots are copied and the rest of entry is left untouched; the
    // absolute value is taken because nterm may be negative.
    for (int t = 0; t < std::abs(e.nterm); ++t) {
        const std::size_t u = static_cast<std::size_t>(t);
        entry.kd[u] = e.kd[u];
        entry.p0[u] = e.p0[u];
        entry.pn[u] = e.pn[u];
    }
    ffcomment = joined(e.name);
    return true;
}

bool findffimp(int i, int j, int k, int l, double& kd, double& p0_deg, int& pn, std::string& ffcomment) {
    const FFLibrary& ff = st().ff;
    const std::string_view ti = type_of(i), tj = type_of(j), tl = type_of(l);
    const std::string_view tk = type_of(k);
    // The centre is compared on its first two characters after trimming, e.g. "cax" gives "ca".
    const std::string_view centre = rtrim(tk.substr(0, std::min<std::size_t>(tk.size(), 2)));
    // All six orders of the outer three are tried, so an entry matches whatever order the caller
    // lists the neighbours in.
    const std::array<std::array<std::string_view, 3>, 6> orders{{{ti, tj, tl},
                                                                 {ti, tl, tj},
                                                                 {tj, ti, tl},
                                                                 {tj, tl, ti},
                                                                 {tl, ti, tj},
                                                                 {tl, tj, ti}}};
    // The memo key uses the two-character centre, the same form the scan compares, so atoms whose
    // types share those characters can share a memo slot.
    const int n = memoised(memo.imp, key_of(ti, tj, centre, tl), [&] {
        for (int m = ff.imp.size(); m >= 1; --m) {
            const auto& nm = ff.imp[m].name;
            if (nm[2] != centre) continue;
            for (const auto& o : orders) {
                // Positions 0 and 1 may be "X" and position 3 must match exactly; scanning
                // downward makes the highest-numbered match win.
                if ((nm[0] == o[0] || is_wild(nm[0])) && (nm[1] == o[1] || is_wild(nm[1])) && nm[3] == o[2]) return m;
            }
        }
        return 0;
    });
    if (n == 0) return false;
    const FFImp& e = ff.imp[n];
    kd = e.kd;
    p0_deg = e.p0;
    pn = e.pn;
    ffcomment = joined(e.name);
    return true;
}

void clear_term_lists() {
    // The memo is cleared along with the lists, so the next lookup checks the current library
    // before trusting any stored result.
    st().terms = TermTypeLists{};
    bondidx.clear();
    angidx.clear();
    dihidx.clear();
    impidx.clear();
    memo.clear();
}

void addbondmiss(const std::string& t1, const std::string& t2) {
    auto& list = st().terms.bond_miss;
    // Syncing before the insert picks up any change made to the list elsewhere, such as an outside
    // clear.
    bondidx.sync(list, bond_key_of);
    const std::string_view a = tkey(t1), b = tkey(t2);
    // The key and the stored names both use the trimmed 10-character forms; a combination already
    // recorded in another order is dropped.
    if (bondidx.insert(bond_key(a, b))) list.push_back({std::string(a), std::string(b)});
}

void addangmiss(const std::string& t1, const std::string& t2, const std::string& t3) {
    auto& list = st().terms.ang_miss;
    angidx.sync(list, ang_key_of);
    const std::string_view a = tkey(t1), c = tkey(t2), b = tkey(t3);
    if (angidx.insert(ang_key(a, c, b))) list.push_back({std::string(a), std::string(c), std::string(b)});
}

void adddihmiss(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4) {
    auto& list = st().terms.dih_miss;
    dihidx.sync(list, dih_key_of);
    const std::string_view a = tkey(t1), b = tkey(t2), c = tkey(t3), d = tkey(t4);
    if (dihidx.insert(dih_key(a, b, c, d)))
        list.push_back({std::string(a), std::string(b), std::string(c), std::string(d)});
}

void addimpmiss(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4) {
    auto& list = st().terms.imp_miss;
    impidx.sync(list, imp_key_of);
    const std::string_view a = tkey(t1), b = tkey(t2), c = tkey(t3), d = tkey(t4);
    if (impidx.insert(imp_key(a, b, c, d)))
        list.push_back({std::string(a), std::string(b), std::string(c), std::string(d)});
}

void addbondderv(const std::string& t1, const std::string& t2, double r_bohr, double k) {
    // Derived records are not deduplicated: every call appends, with the names trimmed and the
    // value stored as passed.
    DervRec<2> r;
    r.name = {std::string(tkey(t1)), std::string(tkey(t2))};
    r.value = r_bohr;
    r.k = k;
    st().terms.bond_derv.push_back(r);
}

void addangderv(const std::string& t1, const std::string& t2, const std::string& t3, double a_deg, double k) {
    DervRec<3> r;
    r.name = {std::string(tkey(t1)), std::string(tkey(t2)), std::string(tkey(t3))};
    r.value = a_deg;
    r.k = k;
    st().terms.ang_derv.push_back(r);
}

void adddihderv(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4,
                double d_deg, double k) {
    DervRec<4> r;
    r.name = {std::string(tkey(t1)), std::string(tkey(t2)), std::string(tkey(t3)), std::string(tkey(t4))};
    r.value = d_deg;
    r.k = k;
    st().terms.dih_derv.push_back(r);
}

}  // namespace varnok
