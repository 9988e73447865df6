// Where the parameters of each kind of bonded term come from, by the
// bonded-parameter mode (1 to 7) of a topology request.
#pragma once

namespace varnok {

// None: the line carries the function type only; Hessian: the method
// k_method; Library: bonded_param.dat; Guess: fixed values.
enum class Source { None, Hessian, Library, Guess };

// A kind's rule: first source, and the source taken when a library lookup
// finds nothing.
struct KindRule {
    Source first = Source::None;
    Source fallback = Source::None;
};

enum class TermKind { Bond = 0, Angle = 1, Dihedral = 2, Improper = 3 };

struct ModeRule {
    KindRule kind[4];          // by TermKind
    bool rigid = false;        // terms of the rigid region go to the Hessian method
    bool impropers = true;     // the improper section is written
    bool hessian = false;      // the Hessian step runs before writing
    bool library = false;      // bonded_param.dat is read before writing
    const KindRule& of(TermKind k) const { return kind[static_cast<int>(k)]; }
};

// Rule of mode 1..7; nullptr for any other number.
const ModeRule* mode_rule(int imode);

// Source of one term. rigid_term: the term lies in the rigid region; found:
// the library lookup's result, asked only when the rule needs it.
template <class Lookup>
Source pick_source(const ModeRule& m, TermKind k, bool rigid_term, Lookup&& lookup) {
    if (m.rigid && rigid_term) return Source::Hessian;
    const KindRule& r = m.of(k);
    if (r.first != Source::Library) return r.first;
    return lookup() ? Source::Library : r.fallback;
}

}  // namespace varnok
