#include "core/field_fit.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/format.hpp"

namespace varnok {

namespace {

// What a field asks of a value, from its descriptor. Indices [neg][blank]:
// whether the value's sign bit is set, and whether a blank must lead.
struct FieldRule {
    enum class Kind { Other, Int, Fixed, Exp };
    Kind kind = Kind::Other;
    int w = 0;
    double below[2][2] = {{-1, -1}, {-1, -1}};   // Fixed: |value| below this surely fits
    bool width_ok[2][2] = {};                      // Exp: the text fits its width
    double lo = 0, hi = 0;                         // Exp: a nonzero |value| strictly between keeps its "E"
};

// Bounds computed in floating point are kept this far (relative) on the safe
// side of the exact ones, far more than their rounding errors; values in
// between are left to the formatter.
constexpr double kMargin = 1e-12;
constexpr int kMaxNumber = 100;

double p10(int n) { return std::pow(10.0, n); }

// The rule of "(" [kP[,]] (iW | fW.D | eW.D) ")"; any other format is Other.
FieldRule parse_rule(std::string_view f) {
    FieldRule r;
    const NumericField nf = numeric_field(f);
    using K = NumericField::Kind;
    const int w = nf.w, d = nf.d, k = nf.k;
    if (nf.kind == K::None || w > kMaxNumber || d > kMaxNumber || std::abs(k) > kMaxNumber) return r;
    r.w = w;

    if (nf.kind == K::Int && k == 0) {
        r.kind = FieldRule::Kind::Int;
    } else if (nf.kind == K::Fixed && k == 0) {
        // An integer part of up to m digits fits; with none, the "0" before
        // the point goes when only that makes room.
        r.kind = FieldRule::Kind::Fixed;
        for (int neg = 0; neg < 2; ++neg)
            for (int blank = 0; blank < 2; ++blank) {
                const int m = w - 1 - d - neg - blank;
                if (m >= 1 || (!blank && m == 0 && d > 0))
                    r.below[neg][blank] = (p10(m) - 0.5 * p10(-d)) * (1 - kMargin);
            }
    } else if (nf.kind == K::Exp) {
        // Mantissa of d + 2 characters (its leading "0" may go when k <= 0),
        // exponent of four; the "E" stays while the exponent has two digits.
        r.kind = FieldRule::Kind::Exp;
        const bool valid = k <= 0 ? d + k >= 1 : k < d + 2;
        for (int neg = 0; neg < 2; ++neg)
            for (int blank = 0; blank < 2; ++blank) {
                int len = neg + d + 6;
                if (k <= 0 && len > w) --len;
                r.width_ok[neg][blank] = valid && len + blank <= w;
            }
        // |value| rounded to sig digits reaches 10**p from p10(p) * (1 - 0.5 * 10**-sig) on.
        const int sig = k > 0 ? d + 1 : d + k;
        const double edge = 1 - 0.5 * p10(-sig);
        r.hi = p10(99 + k) * edge * (1 - kMargin);
        r.lo = p10(-100 + k) * edge * (1 + kMargin);
    }
    return r;
}

// The rules of the last few fields; callers use a handful of constant ones.
const FieldRule& rule_of(std::string_view field) {
    struct Entry {
        std::string field;
        FieldRule rule;
        bool used = false;
    };
    constexpr int n = 8;
    thread_local Entry cache[n];
    thread_local int next = 0;
    for (const Entry& e : cache)
        if (e.used && e.field == field) return e.rule;
    Entry& e = cache[next];
    next = (next + 1) % n;
    e = Entry{std::string(field), parse_rule(field), true};
    return e.rule;
}

int digit_count(unsigned long long u) {
    int n = 1;
    while (u >= 10) {
        u /= 10;
        ++n;
    }
    return n;
}

}  // namespace

bool surely_fits(double value, std::string_view field, bool blank_before) {
    const FieldRule& r = rule_of(field);
    const int neg = std::signbit(value) ? 1 : 0;
    const int blank = blank_before ? 1 : 0;
    const double ax = std::fabs(value);
    switch (r.kind) {
    case FieldRule::Kind::Int: {
        // The formatter writes the nearest integer, halves away from zero.
        if (!(ax < 9.2e18)) return false;
        const long long v = std::llround(value);
        const auto u = static_cast<unsigned long long>(v);
        return (v < 0 ? 1 : 0) + digit_count(v < 0 ? 0ULL - u : u) + blank <= r.w;
    }
    case FieldRule::Kind::Fixed:
        return ax < r.below[neg][blank];
    case FieldRule::Kind::Exp:
        return r.width_ok[neg][blank] && (ax == 0 || (ax > r.lo && ax < r.hi));
    case FieldRule::Kind::Other:
        break;
    }
    return false;
}

}  // namespace varnok
