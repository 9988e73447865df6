/*
 * Tests number_fault, checked_number and finite_number, which check a number read from input
 * against its unit-converted value. The first two also check it against the Fortran-style edit
 * descriptor it will be written with. Each case gives the read and converted values and expects
 * one of three results: no fault, a fault containing a given fragment, or an InputError whose
 * message names the item and its location.
 */
#include "core/data_number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.hpp"

using namespace varnok;

namespace {

TEST(NumberFault, FiniteValuesThatTheirFieldHolds) {
    // read is the number as read, value the number after unit conversion, field the descriptor it
    // is written with, and blank_before whether another number directly precedes it on the output
    // line.
    struct Case {
        double read, value;
        const char* field;
        bool blank_before;
        const char* fault;   // a piece of the fault, or "" for none
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    // A fault arises from a non-finite read number, a conversion that made it non-finite, or a
    // descriptor that cannot show it as written; e.g. 1e100 in (1p,e14.6) loses its E, and 1000 in
    // (i4) fills all four columns, which only matters when blank_before is set.
    const Case cases[] = {
        {1.5, 1255.2, "(1p,e14.6)", false, ""},
        {inf, inf, "(1p,e14.6)", false, "a number that is not finite (Infinity)"},
        {-inf, -inf, "(f10.3)", false, "a number that is not finite (-Infinity)"},
        {nan, nan, "(f10.3)", false, "a number that is not finite (NaN)"},
        {1e308, inf, "(1p,e14.6)", false, "not finite after its unit conversion (1e+308)"},
        {1e308, nan, "(1p,e14.6)", false, "not finite after its unit conversion (1e+308)"},
        // A three-digit exponent drops the "E", at both ends of the range.
        {9.9e99, 9.9e99, "(1p,e14.6)", false, ""},
        {1e100, 1e100, "(1p,e14.6)", false, "(1e+100 is written as \"  1.000000+100\" in (1p,e14.6))"},
        {-1e100, -1e100, "(1p,e14.6)", false, "\" -1.000000+100\""},
        {1e-99, 1e-99, "(1p,e14.6)", false, ""},
        {1e-100, 1e-100, "(1p,e14.6)", false, "\"  1.000000-100\""},
        {0.0, 0.0, "(1p,e14.6)", false, ""},
        // Asterisks of a number too wide; rounding counts.
        {99.99999999, 99.99999999, "(f11.8)", false, ""},
        {99.999999996, 99.999999996, "(f11.8)", false, "\"***********\""},
        {-10, -10, "(f11.8)", false, "(-10 is written as"},
        // A number right after another keeps a blank before it.
        {999, 999, "(i4)", true, ""},
        {1000, 1000, "(i4)", true, "\"1000\" in (i4) right after another number"},
        {1000, 1000, "(i4)", false, ""},
        {-100, -100, "(i4)", true, "right after another number"},
        {1e5, 1e5, "(i4)", true, "\"****\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.read) + " " + c.field);
        const std::string fault = number_fault(c.read, c.value, c.field, c.blank_before);
        // An empty fragment requires an empty fault; otherwise only containment is checked, so the
        // rest of the message is free to differ.
        if (*c.fault == '\0')
            EXPECT_EQ(fault, "");
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
}

TEST(NumberFault, CheckedNumberNamesWhatAndWhere) {
    // Without a fault the converted value comes back, 8.368 here rather than the read 2.0.
    EXPECT_EQ(checked_number(2.0, 8.368, "(f10.5)", false, "x", "file a.dat, line 3"), 8.368);
    try {
        // The message is the fault, then the item, then its location in parentheses.
        checked_number(1e308, std::numeric_limits<double>::infinity(), "(f10.5)", false, "a $BOND line of b.dat",
                       "file b.dat, line 3");
        ADD_FAILURE() << "no input error";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(),
                     "a number that is not finite after its unit conversion (1e+308) in a $BOND line of b.dat "
                     "(file b.dat, line 3)");
    }
}

// The read number is named in the message, also when only its converted value is not finite.
TEST(NumberFault, FiniteNumberReadAndConverted) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double read, value;
        const char* message;   // nullptr: value returned
    };
    // 1e308 divided by 0.529177210903 exceeds the largest double, so the converted value overflows
    // to infinity while the message still names the finite read number.
    const Case cases[] = {
        {1.0, 1.8897, nullptr},
        {1e308, 1e308 / 0.529177210903, "a number that is not finite after its unit conversion (1e+308) in x (w)"},
        {-1e308, -inf, "a number that is not finite after its unit conversion (-1e+308) in x (w)"},
        {std::nan(""), std::nan(""), "a number that is not finite (NaN) in x (w)"},
        {-inf, -inf, "a number that is not finite (-Infinity) in x (w)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        try {
            // A return must match the converted value with no message expected; a throw must have
            // an expected message and match it exactly.
            EXPECT_EQ(finite_number(c.read, c.value, "x", "w"), c.value);
            EXPECT_EQ(c.message, nullptr);
        } catch (const InputError& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
