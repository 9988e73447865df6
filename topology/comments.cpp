/*
 * Builds the text pieces the topology writers share: the comment prefix of each line, source notes
 * for Hessian, library and guessed terms, fixed-width name and type words, field labels for .rtp
 * lines, and a warning for non-finite constants.
 */
#include <array>
#include <cmath>

#include "core/console.hpp"
#include "core/format.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "topology/writer.hpp"

namespace varnok {

namespace {
// Joins trimmed atom names, or types when types is set, with hyphens; for example, names "C1" and
// "H2" give "C1-H2".
std::string joined(std::initializer_list<int> atoms, bool types) {
    const State& s = st();
    std::string t;
    for (int i : atoms) {
        if (!t.empty()) t += '-';
        t += rtrim(types ? s.a[i].atmtype : s.a[i].name);
    }
    return t;
}
}  // namespace

bool TopologyWrite::any_rigid(std::initializer_list<int> atoms) const {
    for (int i : atoms)
        if (rigid[static_cast<std::size_t>(i)]) return true;
    return false;
}

Word name_word(int i) { return word(fixlen(st().a[i].name, 10)); }

Word type_word(int i) { return word(fixlen(st().a[i].atmtype, 10)); }

// Copies up to four atoms into a fixed array; the returned labeler maps an output field position
// to that atom's name field and gives an empty FieldName past the last atom.
Label names_of(std::initializer_list<int> atoms) {
    std::array<int, 4> at{};
    std::size_t n = 0;
    for (int i : atoms) at[n++] = i;
    return [at, n](std::size_t item) { return item < n ? name_of(at[item]) : FieldName{}; };
}

std::string base_comment(const TopologyWrite& w, std::initializer_list<int> atoms) {
    if (!w.itp()) return "     ;";
    return "     ; " + joined(atoms, false);
}

std::string guess_label(std::initializer_list<int> atoms) { return "(" + joined(atoms, true) + ")"; }

std::string hessian_comment(const TopologyWrite& w) {
    return (w.itp() ? ", " : " ") + method_name(st().k_method) + " method";
}

std::string library_comment(const TopologyWrite& w, const std::string& ffcomment) {
    return (w.itp() ? ", prebuilt " : " Prebuilt ") + std::string(rtrim(ffcomment));
}

void check_finite(const char* kind, std::initializer_list<int> atoms, double k) {
    if (std::isfinite(k)) return;
    std::string ids;
    for (int i : atoms) ids += (ids.empty() ? "" : "-") + std::to_string(i);
    say(std::string(" Warning: The force constant of ") + kind + " " + ids + " (" + joined(atoms, false) +
        ") is not a finite number");
}

}  // namespace varnok
