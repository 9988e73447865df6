#include "core/output/out_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/state.hpp"
#include "core/units.hpp"

namespace varnok {

namespace {

// Twelve significant digits: a coordinate brought back from Bohr shows as read.
std::string shown_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

std::string axis(int k) { return std::string(1, "xyz"[k]); }

// "the charge of atom 2 (H), -0.4105" or "the name of atom 1 (O), "O1"".
std::string named(const FieldName& name, const FieldFault& fault) {
    if (fault.word) return "the " + name.what + ", \"" + escaped(fault.text) + "\"";
    return "the " + name.what + ", " + shown_text(name.shown) + name.unit;
}

// The other field of the touch that a joined field is noted for, when that
// one is noted too: a word that ends where the field begins, or a field that
// begins where it ends.
const FieldFault* other_of_touch(const Formatted& f, const FieldFault& fault) {
    const std::size_t at = fault.begin;
    const bool at_begin = at > 0 && at < f.size() && !sets_apart(f[at - 1]) && !sets_apart(f[at]);
    for (const FieldFault& o : f.faults)
        if (o.kind == FieldFault::Kind::Joined && (at_begin ? o.end == at && o.begin < at : o.begin == fault.end && o.end > fault.end))
            return &o;
    return nullptr;
}

// Does the field hold no blank, so that it touches whatever its width allows?
bool fills(const Formatted& f, const FieldFault& fault) {
    return f.find_first_of(" \t", fault.begin) >= fault.end;
}

// "the charge of atom 2 (H), 10000, does not fit its field" when the label
// names the field; the fault and its line otherwise. Of two fields that touch,
// both are named when both fill their width, else the one that does.
std::string message(const Formatted& f, const FieldFault& fault, const Label& label) {
    const FieldFault* shown = &fault;
    if (fault.kind == FieldFault::Kind::Joined)
        if (const FieldFault* other = other_of_touch(f, fault)) {
            const FieldFault* a = other->begin < fault.begin ? other : &fault;
            const FieldFault* b = a == &fault ? other : &fault;
            const bool fa = fills(f, *a), fb = fills(f, *b);
            if (fa != fb) a = b = fa ? a : b;   // the one that fills
            const FieldName na = label ? label(a->index) : FieldName{}, nb = label ? label(b->index) : FieldName{};
            if (a != b && !na.what.empty() && !nb.what.empty()) return named(na, *a) + ", touches " + named(nb, *b);
            if (!na.what.empty() || !nb.what.empty())
                return (na.what.empty() ? named(nb, *b) : named(na, *a)) + ", touches the text next to it";
            shown = a;
        }
    const FieldName name = label ? label(shown->index) : FieldName{};
    if (!name.what.empty()) {
        if (shown->word) {
            if (shown->kind == FieldFault::Kind::Empty) return "the " + name.what + " is empty";
            return named(name, *shown) + ", " + shown->word_flaw();
        }
        const std::string head = "the " + name.what;
        if (!std::isfinite(name.shown)) return head + " is not a finite number";
        return head + ", " + shown_text(name.shown) + name.unit + ", does not fit its field";
    }
    const std::size_t nl = shown->begin == 0 ? std::string::npos : f.rfind('\n', shown->begin - 1);
    const std::size_t from = nl == std::string::npos ? 0 : nl + 1;
    return shown->describe() + " in the line \"" + escaped(f.substr(from, shown->end - from)) + "\"";
}

}  // namespace

const FieldFault* refused_field(const Formatted& f, bool split) {
    for (const FieldFault& fault : f.faults)
        if (split || fault.kind != FieldFault::Kind::Joined) return &fault;
    return nullptr;
}

void OutText::add(const Formatted& f, const Label& label, bool split) {
    if (checked_)
        if (const FieldFault* fault = refused_field(f, split))
            throw OutputError("Unable to write file " + file_ + ": " + message(f, *fault, label));
    put(f);
    put("\n");
}

// Fills the last piece, then takes a new one as large as the text so far
// (within bounds): a piece is never grown, so no room is taken twice.
void OutText::put_in_new_piece(std::string_view t) {
    constexpr std::size_t smallest = 4000, largest = std::size_t{1} << 20;
    size_ += t.size();
    while (!t.empty()) {
        if (pieces_.empty() || pieces_.back().size() == pieces_.back().capacity()) {
            pieces_.emplace_back();
            pieces_.back().reserve(std::min(std::max(size_ - t.size(), smallest), largest));
        }
        std::string& p = pieces_.back();
        const std::size_t n = std::min(t.size(), p.capacity() - p.size());
        p.append(t.data(), n);
        t.remove_prefix(n);
    }
}

std::string OutText::str() const {
    std::string s;
    s.reserve(size_);
    for (const std::string& p : pieces_) s += p;
    return s;
}

void OutText::line(const Formatted& f, const Label& label) { add(f, label, true); }

void OutText::columns(const Formatted& f, const Label& label) { add(f, label, false); }

std::string atom_label(int i) {
    return "atom " + std::to_string(i) + " (" + std::string(elesym(st().a[i].index)) + ")";
}

FieldName coordinate_of(int i, int k) {
    const AtomRec& a = st().a[i];
    const double v = k == 0 ? a.x : k == 1 ? a.y : a.z;
    return {axis(k) + " coordinate of " + atom_label(i), v * units::b2a, " Angstrom"};
}

FieldName charge_of(int i) { return {"charge of " + atom_label(i), st().a[i].charge, ""}; }

FieldName name_of(int i) { return {"name of " + atom_label(i), 0, ""}; }

FieldName atom_type_of(int i) { return {"atom type of " + atom_label(i), 0, ""}; }

FieldName cell_component(int n, int k) {
    const State& s = st();
    const Vec3& v = n == 1 ? s.cellv1 : n == 2 ? s.cellv2 : s.cellv3;
    return {axis(k) + " component of cell vector " + std::to_string(n), v[k] * units::b2a, " Angstrom"};
}

}  // namespace varnok
