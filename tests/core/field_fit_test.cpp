#include "core/field_fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/data_number.hpp"
#include "core/format.hpp"

using namespace varnok;

namespace {

// The output fields the data-file checks use, and a few more of each kind.
const char* const fields[] = {"(1p,e14.6)", "(f12.6)",    "(f8.3)",      "(f10.5)", "(f9.3)", "(f10.3)", "(i4)",
                              "(f11.8)",    "(e12.4)",    "(E10.3)",     "(1p,e12.6)", "(2p,e12.4)", "(-1p,e12.4)",
                              "(f8.0)",     "(f4.3)",     "(f3.3)",      "(f2.1)",  "(i1)",   "(i20)"};

// Is the value written plainly: no asterisks, the "E" of an E field kept, and
// a blank in front when one must lead?
bool written_plainly(double v, const std::string& field, bool blank_before) {
    const std::string text = fmt(field, v);
    if (text.find('*') != std::string::npos) return false;
    if (field.find_first_of("eE") != std::string::npos && text.find('E') == std::string::npos) return false;
    return !blank_before || (!text.empty() && text[0] == ' ');
}

// Values at and around the places where rounding adds a digit: the halves
// 10**p - 0.5 * 10**q (q the last decimal kept) of the F and I fields up to 20
// digits, those of the E fields at their two-digit exponents' ends, and the
// powers of ten.
std::vector<double> near_bounds() {
    std::vector<double> bases;
    auto half = [&](int p, int q) { bases.push_back(std::pow(10.0, p) - 0.5 * std::pow(10.0, q)); };
    for (int p = -2; p <= 20; ++p) {
        bases.push_back(std::pow(10.0, p));
        for (int q = std::max(-10, p - 15); q <= std::min(0, p); ++q) half(p, q);
    }
    for (int p : {96, 97, 98, 99, 100, 101, 102, 103, -96, -97, -98, -99, -100, -101, -102, -103, -104}) {
        bases.push_back(std::pow(10.0, p));
        for (int r = 1; r <= 9; ++r) half(p, p - r);
    }
    std::vector<double> v;
    for (double b : bases) {
        v.push_back(b);
        for (double to : {0.0, 1e308}) {
            double x = b;
            for (int k = 0; k < 2; ++k) v.push_back(x = std::nextafter(x, to));
        }
        for (double rel : {1e-13, 1e-11, 1e-8}) {
            v.push_back(b * (1 - rel));
            v.push_back(b * (1 + rel));
        }
    }
    return v;
}

// Zeros, subnormals, the ends of the range, halves for the I fields and the
// end of the 64-bit integers.
std::vector<double> special_values() {
    const double tiny = std::numeric_limits<double>::denorm_min();
    return {0.0, tiny, 2 * tiny, std::numeric_limits<double>::min() / 3, std::numeric_limits<double>::min(),
            std::numeric_limits<double>::max(), 0.5, 1.5, 2.5, 0.49999999999999994, 9.2e18,
            std::nextafter(9.2e18, 0.0), 9.3e18, 0.0005, 0.0015};
}

// Random values over all magnitudes, and in the range of the F fields.
std::vector<double> random_values() {
    std::mt19937_64 gen(20240611);
    std::uniform_real_distribution<double> expo(-323.0, 308.0), mant(1.0, 10.0), wide(0.0, 1e5);
    std::vector<double> v;
    for (int i = 0; i < 600; ++i) v.push_back(mant(gen) * std::pow(10.0, std::floor(expo(gen))));
    for (int i = 0; i < 600; ++i) v.push_back(wide(gen) * std::pow(10.0, -static_cast<int>(i % 9)));
    return v;
}

TEST(SurelyFits, AValuePassedIsWrittenPlainly) {
    std::vector<double> values = near_bounds();
    for (double x : special_values()) values.push_back(x);
    for (double x : random_values()) values.push_back(x);
    for (const char* field : fields)
        for (bool blank : {false, true})
            for (double x : values)
                for (double v : {x, -x}) {
                    if (!surely_fits(v, field, blank)) continue;
                    ASSERT_TRUE(written_plainly(v, field, blank))
                        << field << " blank " << blank << " value " << fmt("(1p,e25.17)", v) << " written \""
                        << fmt(field, v) << "\"";
                }
}

// number_fault decides by the formatter's notes where the fast check leaves
// it to them: they say what the written text shows.
TEST(SurelyFits, NumberFaultAgreesWithTheWrittenText) {
    std::vector<double> values = near_bounds();
    for (double x : special_values()) values.push_back(x);
    for (const char* field : fields)
        for (bool blank : {false, true})
            for (double x : values)
                for (double v : {x, -x}) {
                    if (surely_fits(v, field, blank)) continue;
                    ASSERT_EQ(number_fault(v, v, field, blank).empty(), written_plainly(v, field, blank))
                        << field << " blank " << blank << " value " << fmt("(1p,e25.17)", v) << " written \""
                        << fmt(field, v) << "\"";
                }
}

TEST(SurelyFits, OrdinaryValuesAreDecidedWithoutFormatting) {
    struct Case {
        double v;
        const char* field;
        bool blank_before;
    };
    const Case cases[] = {
        {1255.2, "(1p,e14.6)", false}, {-3.1e99, "(1p,e14.6)", false}, {1.2e-99, "(1p,e14.6)", false},
        {0.0, "(1p,e14.6)", true},     {-0.0, "(1p,e14.6)", true},      {0.10900, "(f12.6)", false},
        {180.0, "(f8.3)", false},      {-999.999, "(f8.3)", false},    {-0.7531, "(f10.5)", false},
        {180.0, "(f9.3)", false},      {-9.99999999, "(f11.8)", false}, {999.0, "(i4)", true},
        {-99.4, "(i4)", true},         {-999.0, "(i4)", false},          {0.9994, "(f4.3)", false},
        // the same field written otherwise
        {1255.2, "(1pe14.6)", false},  {1255.2, "(+1P,E14.6)", true},    {180.0, "(F8.3)", false},
    };
    for (const Case& c : cases) EXPECT_TRUE(surely_fits(c.v, c.field, c.blank_before)) << c.v << " " << c.field;
}

TEST(SurelyFits, RoundingAtABoundIsLeftToTheFormatter) {
    struct Case {
        double v;
        const char* field;
        bool blank_before;
        bool fault;   // written with asterisks, without its "E" or without a leading blank
    };
    const Case cases[] = {
        {9999.9995, "(f8.3)", false, false},   // a binary value just below the half: "9999.999"
        {9999.9996, "(f8.3)", false, true},
        {-999.9996, "(f8.3)", false, true},
        {99.999999996, "(f11.8)", false, true},
        {9.9999996e99, "(1p,e14.6)", false, true},
        {9.9999994e-100, "(1p,e14.6)", false, true},
        {999.5, "(i4)", true, true},
        {-99.5, "(i4)", true, true},
        {-0.0001, "(f3.3)", false, true},
        {0.9995, "(f4.3)", false, true},
        {1e5, "(i4)", false, true},
        // fields of other forms are always formatted
        {1.0, "(1p,f10.3)", false, false},
        {1.0, "(f0.3)", false, false},
        {1.0, "(i4.2)", false, false},
        {1.0, "(e14.6e3)", false, false},
        {1.0, "(d14.6)", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(surely_fits(c.v, c.field, c.blank_before)) << c.v << " " << c.field;
        EXPECT_EQ(number_fault(c.v, c.v, c.field, c.blank_before).empty(), !c.fault) << c.v << " " << c.field;
    }
}

}  // namespace
