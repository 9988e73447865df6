/*
 * Lists the current atomic charges to an OutText, and shows that listing on the console.
 */
#include "nonbonded/charge_listing.hpp"

#include "core/console.hpp"
#include "core/elements.hpp"
#include "core/format.hpp"
#include "core/state.hpp"

namespace varnok {

void write_charges(OutText& o) {
    const auto& a = st().a;
    double sum = 0;
    // Atoms are indexed from 1 to a.size(), and the sum adds the unrounded charges.
    for (int i = 1; i <= a.size(); ++i) {
        o.line(fmt("(i6,a,f14.10)", i, ind2name[static_cast<std::size_t>(a[i].index)], a[i].charge));
        sum += a[i].charge;
    }
    o.line(fmt("(\" Sum of atomic charges:\",f14.10)", sum));
}

void show_charges() {
    OutText o;
    write_charges(o);
    // The whole listing is built in memory first, then written to the console in one piece.
    out() << o.str();
}

}  // namespace varnok
