/*
 * Builds the OutputError messages for values that do not fit their output fields. check_coordinate
 * and check_cell_component pick one component from the atom or cell vector. They pass check_field
 * both its Angstrom value, used in the message, and its value times scale, the value actually
 * written, along with a label naming the atom or vector.
 */
#include "core/field_check.hpp"

#include <cmath>
#include <cstdio>

#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/state.hpp"
#include "core/units.hpp"

namespace varnok {

namespace {

// k is 0, 1 or 2.
std::string axis(int k) { return std::string(1, "xyz"[k]); }

// Twelve significant digits: a coordinate brought back from Bohr shows as read.
std::string shown_text(double v) {
    char buf[32];
    // With %.12g, for example, 1.54 converted to Bohr and back shows as 1.54, not with the
    // rounding tail of the conversion.
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

}  // namespace

std::string atom_label(int i) {
    return "atom " + std::to_string(i) + " (" + std::string(elesym(st().a[i].index)) + ")";
}

void field_stop(const std::string& file, const std::string& what, double shown, std::string_view unit) {
    const std::string head = "Unable to write file " + file + ": the " + what;
    // A value that is not finite is reported without its digits.
    if (!std::isfinite(shown)) throw OutputError(head + " is not a finite number");
    throw OutputError(head + ", " + shown_text(shown) + std::string(unit) + ", does not fit its field");
}

void check_coordinate(const std::string& file, int i, int k, std::string_view field, double scale, bool blank_before) {
    const AtomRec& a = st().a[i];
    const double v = k == 0 ? a.x : k == 1 ? a.y : a.z;
    // The message always shows Angstrom, whatever scale the file writes with.
    check_field(file, v * units::b2a, " Angstrom", v * scale, field, blank_before,
                [&] { return axis(k) + " coordinate of " + atom_label(i); });
}

void check_cell_component(const std::string& file, int n, int k, std::string_view field, double scale,
                          bool blank_before) {
    const State& s = st();
    // n is 1 or 2 for the first two vectors; any other value takes the third.
    const Vec3& v = n == 1 ? s.cellv1 : n == 2 ? s.cellv2 : s.cellv3;
    check_field(file, v[k] * units::b2a, " Angstrom", v[k] * scale, field, blank_before,
                [&] { return axis(k) + " component of cell vector " + std::to_string(n); });
}

}  // namespace varnok
