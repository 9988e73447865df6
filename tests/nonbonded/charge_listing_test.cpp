/*
 * write_charges prints each atom's index, element symbol and charge in fixed columns, then their
 * sum. Element 0 prints as Bq, and a value too wide for its field prints as asterisks.
 */
#include "nonbonded/charge_listing.hpp"

#include <gtest/gtest.h>

#include "core/state.hpp"

namespace varnok {
namespace {

// The sum -0.5 + 0.123456789012 + 0.25 = -0.126543210988 rounds to -0.1265432110.
TEST(ChargeListing, OneLinePerAtomThenSum) {
    reset_state();
    State& s = st();
    s.a = Vec1<AtomRec>(4);
    const int el[] = {6, 17, 1, 0};
    const double q[] = {-0.5, 0.123456789012, 0.25, 0.0};
    for (int i = 1; i <= 4; ++i) {
        s.a[i].index = el[i - 1];
        s.a[i].charge = q[i - 1];
    }
    OutText o;
    write_charges(o);
    EXPECT_EQ(o.str(),
              "     1C  -0.5000000000\n"
              "     2Cl  0.1234567890\n"
              "     3H   0.2500000000\n"
              "     4Bq  0.0000000000\n"
              " Sum of atomic charges: -0.1265432110\n");
}

TEST(ChargeListing, WideValuesFillTheirFields) {
    reset_state();
    st().a = Vec1<AtomRec>(1);
    st().a[1].index = 8;
    st().a[1].charge = -1234.5;
    OutText o;
    write_charges(o);
    // -1234.5 cannot fit in ten decimals, so both fields fill with asterisks.
    EXPECT_EQ(o.str(), "     1O **************\n Sum of atomic charges:**************\n");
}

}  // namespace
}  // namespace varnok
