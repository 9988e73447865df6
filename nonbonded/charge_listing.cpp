#include "nonbonded/charge_listing.hpp"

#include "core/elements.hpp"
#include "core/format.hpp"
#include "core/state.hpp"

namespace varnok {

void show_charges(std::ostream& os) {
    const auto& a = st().a;
    double sum = 0;
    for (int i = 1; i <= a.size(); ++i) {
        os << fmt("(i6,a,f14.10)", i, ind2name[static_cast<std::size_t>(a[i].index)], a[i].charge) << '\n';
        sum += a[i].charge;
    }
    os << fmt("(\" Sum of atomic charges:\",f14.10)", sum) << '\n';
}

}  // namespace varnok
