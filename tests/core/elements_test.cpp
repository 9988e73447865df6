/*
 * Checks the compiled element arrays atmwei, covr_angstrom and ind2name against a markdown table
 * and against fixed symbols and placeholder values. The first test reads each table row as index,
 * mass and radius triples and compares them exactly. The second checks the two-character symbols,
 * the placeholders at both ends of the range, and the zero masses and fixed radii there.
 */
#include "core/elements.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/run_program.hpp"

namespace varnok {
namespace {

// The compiled table agrees with the source table it is generated from.
TEST(ElementTable, MatchesItsSourceTable) {
    std::ifstream f(test::test_data("../../tools/element_table.md"));
    ASSERT_TRUE(f) << "tools/element_table.md";
    std::string line;
    int seen = 0;
    while (std::getline(f, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string c;
        while (std::getline(ss, c, '|')) cells.push_back(c);
        // "| index | mass | radius | ..." : cells[0] is the text before the first bar
        for (std::size_t k = 1; k + 2 < cells.size(); k += 3) {
            std::istringstream in(cells[k] + " " + cells[k + 1] + " " + cells[k + 2]);
            int idx;
            double mass, radius;
            // Header and separator rows, whose cells do not read as an int and two doubles, are
            // skipped here instead of failing.
            if (!(in >> idx >> mass >> radius)) continue;
            ASSERT_GE(idx, 0);
            ASSERT_LE(idx, nelesupp);
            EXPECT_EQ(atmwei[static_cast<std::size_t>(idx)], mass) << idx;
            EXPECT_EQ(covr_angstrom[static_cast<std::size_t>(idx)], radius) << idx;
            ++seen;
        }
    }
    // This counts triples read, not distinct indices, so a dropped or unreadable row fails here.
    EXPECT_EQ(seen, 121);
}

TEST(ElementTable, SymbolsAndPlaceholders) {
    EXPECT_EQ(ind2name[0], "Bq");
    EXPECT_EQ(ind2name[1], "H ");
    EXPECT_EQ(ind2name[17], "Cl");
    EXPECT_EQ(ind2name[113], "Nh");
    EXPECT_EQ(ind2name[115], "Mc");
    EXPECT_EQ(ind2name[117], "Ts");
    EXPECT_EQ(ind2name[118], "Og");
    EXPECT_EQ(ind2name[119], "Un");
    EXPECT_EQ(ind2name[120], "Ux");
    EXPECT_EQ(elesym(1), "H");
    EXPECT_EQ(elesym(17), "Cl");
    for (int k = 0; k <= nelesupp; ++k) {
        auto i = static_cast<std::size_t>(k);
        EXPECT_EQ(ind2name[i].size(), 2u) << k;
        if (k >= 121) {
            EXPECT_EQ(ind2name[i], "??") << k;
        }
        if (k == 0 || k >= 119) {
            EXPECT_EQ(atmwei[i], 0.0) << k;
        }
        if (k >= 97) {
            EXPECT_EQ(covr_angstrom[i], 1.5) << k;
        }
    }
    EXPECT_EQ(covr_angstrom[0], 0.1);
}

}  // namespace
}  // namespace varnok
