/*
 * Sets the bond-length window of every element pair: a lower bound of zero and an upper bound of
 * bondcrit times the sum of the two covalent radii. It then lets pairs listed in bondcrit.dat
 * override those defaults, each written to both orders of the pair so the windows stay symmetric.
 */
#include "structure/bondcrit.hpp"

#include <string>

#include "core/console.hpp"
#include "core/data_number.hpp"
#include "core/elements.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/textfile.hpp"
#include "core/units.hpp"

namespace varnok {

void setbondcrit() {
    State& s = st();
    for (int j = 1; j <= nelesupp; ++j) {
        for (int i = 1; i <= nelesupp; ++i) {
            s.elebondlow(i, j) = 0.0;
            s.elebondhigh(i, j) = s.set.bondcrit * (s.covr[static_cast<std::size_t>(i)] + s.covr[static_cast<std::size_t>(j)]);
        }
    }
    // Without the file the default windows stand and nothing is printed.
    if (!file_exists("bondcrit.dat")) return;

    TextFile f("bondcrit.dat");
    int nload = 0;
    std::string line;
    // The items of one line that a "/" leaves unread keep those of the line before.
    std::string e1, e2;
    double low = 0, high = 0;
    while (f.next_line(line)) {
        // Only the first 80 characters of a line count, and a trailing carriage return is dropped
        // so it cannot cling to the last item.
        line = line.substr(0, 80);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == ';') continue;
        if (trim(line).empty()) continue;
        ListReader(line, "a bond criterion of bondcrit.dat (" + f.where() + ")") >> e1 >> e2 >> low >> high;
        const double lowb = finite_number(low, low / units::b2a, "the lower bound of the bond criterion", f.where());
        const double highb = finite_number(high, high / units::b2a, "the upper bound of the bond criterion", f.where());
        std::string s1 = fixlen(e1, 2), s2 = fixlen(e2, 2);
        int i1 = elename2idx(s1), i2 = elename2idx(s2);
        // An unknown symbol on either side skips the whole line, so both orders of that pair keep
        // their earlier windows.
        if (i1 == 0 || i2 == 0) {
            say(" Warning: Unknown element in " + f.where() + ", the line is skipped");
            continue;
        }
        s.elebondlow(i1, i2) = s.elebondlow(i2, i1) = lowb;
        s.elebondhigh(i1, i2) = s.elebondhigh(i2, i1) = highb;
        ++nload;
    }
    // Repeated pairs are each counted, though only the last line for a pair takes effect.
    if (nload > 0) {
        say("");
        say(fmt("(i5,a)", nload, " custom criteria for determining bonding are loaded from bondcrit.dat"));
    }
}

}  // namespace varnok
