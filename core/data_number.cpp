/*
 * Checks numbers read from data files before they are used. number_fault skips at once the finite
 * values that surely fit their field. For the rest it formats the value as the output would and
 * asks refused_field whether the text is refused. checked_number and the finite_number variants
 * turn a fault into an InputError carrying what and where.
 */
#include "core/data_number.hpp"

#include <charconv>
#include <cmath>

#include "core/errors.hpp"
#include "core/field_fit.hpp"
#include "core/format.hpp"
#include "core/output/out_text.hpp"

namespace varnok {

namespace {

// The shortest text that reads back as v ("100", "1e+308", "Infinity").
std::string shortest(double v) {
    // NaN and infinities get these names instead of the lower-case "nan" and "inf" that to_chars
    // would give.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[32];
    // to_chars with no format gives the shortest text that reads back exactly; 32 characters hold
    // any double.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

}  // namespace

std::string number_fault(double read, double value, std::string_view field, bool blank_before) {
    // Most numbers are far from their field's bounds: only the others, and
    // the faults, are formatted.
    if (std::isfinite(read) && std::isfinite(value) && surely_fits(value, field, blank_before)) return "";
    const std::string shown = shortest(read);
    if (!std::isfinite(read)) return "a number that is not finite (" + shown + ")";
    if (!std::isfinite(value)) return "a number that is not finite after its unit conversion (" + shown + ")";
    // The rule of the output files decides, the number put after another one
    // ("0") where a number comes before it.
    const Formatted text = fmt(field, value);
    // A leading "0" lets the check see a number glued to this one. For example, 1234.5 in
    // "(f10.5)" prints as "1234.50000" with no blank, and "01234.50000" is then refused as joined.
    const Formatted line = blank_before ? Formatted("0") + text : text;
    const FieldFault* fault = refused_field(line, true);
    const bool glued = fault && fault->kind == FieldFault::Kind::Joined;
    if (fault)
        return "a number that its output field cannot hold (" + shown + " is written as \"" + text + "\" in " +
               std::string(field) + (glued ? " right after another number" : "") + ")";
    return "";
}

double finite_number(double v, const std::string& what, const std::string& where) {
    return finite_number(v, v, what, where);
}

double finite_number(double read, double value, const std::string& what, const std::string& where) {
    if (!std::isfinite(read) || !std::isfinite(value))
        throw InputError(number_fault(read, value, "") + " in " + what + " (" + where + ")");
    return value;
}

double finite_coordinate(double read, double value, int k, const std::string& of, const std::string& where) {
    if (std::isfinite(read) && std::isfinite(value)) return value;
    // k picks the letter from "xyz", so it must be 0, 1 or 2.
    return finite_number(read, value, std::string("the ") + "xyz"[k] + " coordinate" + of, where);
}

double checked_number(double read, double value, std::string_view field, bool blank_before,
                      const std::string& what, const std::string& where) {
    const std::string fault = number_fault(read, value, field, blank_before);
    if (!fault.empty()) throw InputError(fault + " in " + what + " (" + where + ")");
    return value;
}

}  // namespace varnok
