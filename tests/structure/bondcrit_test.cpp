// Bond windows: defaults from covalent radii, bondcrit.dat, inclusive bounds.
#include <cmath>
#include <limits>
#include <string>

#include "core/errors.hpp"
#include "core/geometry.hpp"
#include "tests/structure/structure_fixture.hpp"

namespace varnok::test {
namespace {

using BondcritTest = StructureTest;

// Two atoms of the given elements at distance d Angstrom along x, no cell.
void two_atoms(int e1, int e2, double d) {
    // Only atom 2's x coordinate is set, so the pair lies along x at distance d.
    st().a = Vec1<AtomRec>(2);
    st().a[1].index = e1;
    st().a[2].index = e2;
    // Positions are kept in internal units, so Angstrom input is divided by units::b2a; windows
    // are multiplied back by it when compared.
    st().a[2].x = d / units::b2a;
}

// Runs both pair searches on one thread and fails if they disagree, so every expectation covers
// both methods.
bool bonded_both_ways() {
    perceive_bonds(PairSearch::AllPairs, 1);
    bool all = st().connmat(1, 2) != 0;
    perceive_bonds(PairSearch::CellList, 1);
    EXPECT_EQ(st().connmat(1, 2) != 0, all) << "cell list and all pairs disagree";
    return all;
}

// The default upper bound is 1.15 times the sum of the covalent radii, as the Fe-Fe check spells
// out. For example, 1.748 = 1.15 x 1.52 for C-C and 1.2305 = 1.15 x 1.07 for C-H. The lower bound
// is 0, and nothing is printed when no file exists.
TEST_F(BondcritTest, DefaultWindowsFromCovalentRadii) {
    setbondcrit();
    const State& s = st();
    EXPECT_NEAR(s.elebondhigh(6, 6) * units::b2a, 1.748, 1e-12);
    EXPECT_NEAR(s.elebondhigh(6, 1) * units::b2a, 1.2305, 1e-12);
    EXPECT_EQ(s.elebondhigh(1, 6), s.elebondhigh(6, 1));
    EXPECT_EQ(s.elebondlow(6, 6), 0.0);
    EXPECT_EQ(output(), "");
    two_atoms(6, 6, 1.74);
    EXPECT_TRUE(bonded_both_ways());
    two_atoms(6, 6, 1.76);
    EXPECT_FALSE(bonded_both_ways());
}

TEST_F(BondcritTest, BoundsAreInclusive) {
    setbondcrit();
    two_atoms(6, 8, 1.3);
    State& s = st();
    const double d = atomdist(1, 2);
    s.elebondlow(6, 8) = s.elebondlow(8, 6) = d;
    s.elebondhigh(6, 8) = s.elebondhigh(8, 6) = d;
    EXPECT_TRUE(bonded_both_ways());
    // One step below d in floating point is enough to drop the bond, so the upper bound is
    // compared inclusively.
    s.elebondhigh(6, 8) = s.elebondhigh(8, 6) = std::nextafter(d, 0.0);
    EXPECT_FALSE(bonded_both_ways());
    s.elebondhigh(6, 8) = s.elebondhigh(8, 6) = d;
    s.elebondlow(6, 8) = s.elebondlow(8, 6) = std::nextafter(d, 10.0);
    EXPECT_FALSE(bonded_both_ways());
}

TEST_F(BondcritTest, FileOverridesPairsInBothOrders) {
    dir_.write("bondcrit.dat", "; comment line\n\n   \nC N 0.5 1.6\nn c 0.6 1.7 further items\nO H 1.0 0.5\n"
                               "Xx C 0 2\nH H 0.2,0.8\n");
    setbondcrit();
    const State& s = st();
    EXPECT_NEAR(s.elebondlow(6, 7) * units::b2a, 0.6, 1e-12);   // the later line wins
    EXPECT_NEAR(s.elebondhigh(7, 6) * units::b2a, 1.7, 1e-12);
    EXPECT_EQ(s.elebondhigh(6, 7), s.elebondhigh(7, 6));
    EXPECT_NEAR(s.elebondhigh(1, 1) * units::b2a, 0.8, 1e-12);
    EXPECT_NEAR(s.elebondhigh(6, 6) * units::b2a, 1.748, 1e-12);   // untouched pair keeps its default
    EXPECT_EQ(output(), " Warning: Unknown element in file bondcrit.dat, line 7, the line is skipped\n\n"
                        "    4 custom criteria for determining bonding are loaded from bondcrit.dat\n");
    two_atoms(1, 1, 0.15);   // closer than the lower bound
    EXPECT_FALSE(bonded_both_ways());
    two_atoms(1, 1, 0.5);
    EXPECT_TRUE(bonded_both_ways());
    two_atoms(8, 1, 0.96);   // upper bound below lower bound: never bonded
    EXPECT_FALSE(bonded_both_ways());
    // At 0.55 A this pair is below the later lower bound of 0.6, even though the earlier line
    // allowed 0.5.
    two_atoms(7, 6, 0.55);
    EXPECT_FALSE(bonded_both_ways());
}

TEST_F(BondcritTest, SlashKeepsTheItemsOfTheLineBefore) {
    // "/" reuses the items of the previous line. "C O /" copies 0.5 and 1.6, and "S S 0.1 /" keeps
    // its own lower bound but takes 1.6.
    dir_.write("bondcrit.dat", "C N 0.5 1.6\nC O /\nS S 0.1 /\n");
    setbondcrit();
    const State& s = st();
    EXPECT_NEAR(s.elebondlow(8, 6) * units::b2a, 0.5, 1e-12);
    EXPECT_NEAR(s.elebondhigh(8, 6) * units::b2a, 1.6, 1e-12);
    EXPECT_NEAR(s.elebondlow(16, 16) * units::b2a, 0.1, 1e-12);
    EXPECT_NEAR(s.elebondhigh(16, 16) * units::b2a, 1.6, 1e-12);
    EXPECT_TRUE(has_line(output(), "    3 custom criteria for determining bonding are loaded from bondcrit.dat"));
}

TEST_F(BondcritTest, ShippedFileChangesNothing) {
    std::filesystem::copy_file(std::string(VARNOK_DATA_DIR) + "/bondcrit.dat", "bondcrit.dat");
    setbondcrit();
    EXPECT_EQ(output(), "");
    EXPECT_NEAR(st().elebondhigh(6, 6) * units::b2a, 1.748, 1e-12);
    EXPECT_NEAR(st().elebondhigh(26, 26) * units::b2a, 1.15 * 2 * covr_angstrom[26], 1e-12);
}

TEST_F(BondcritTest, ShortOrMalformedLinesAreInputErrors) {
    for (const std::string text : {"C N 0.5\n1.6\n", "C N\n", "C N 0.5 x\n", "C N 1.0.0 2\n"}) {
        SCOPED_TRACE(text);
        dir_.write("bondcrit.dat", "; header\n" + text);
        try {
            setbondcrit();
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find("bondcrit.dat, line 2"), std::string::npos) << e.what();
        }
    }
}

// A bound that is not finite would give a pair no bond or every bond.
TEST_F(BondcritTest, BoundsThatAreNotFiniteAreInputErrors) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"C  C  0.0  nan", "a number that is not finite (NaN) in the upper bound of the bond criterion"},
        {"C N -inf 1.6", "a number that is not finite (-Infinity) in the lower bound of the bond criterion"},
        {"C C 0 1e308",
         "a number that is not finite after its unit conversion (1e+308) in the upper bound of the bond criterion"},
        {"Xx C 0 Infinity", "a number that is not finite (Infinity) in the upper bound of the bond criterion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fresh();
        dir_.write("bondcrit.dat", "; header\nH H 0.2 0.8\n" + std::string(c.line) + "\n");
        try {
            setbondcrit();
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), std::string(c.message) + " (file bondcrit.dat, line 3)");
        }
        // An unknown element such as Xx still has its bound rejected, and no warning or count is
        // printed before the error.
        EXPECT_EQ(output(), "");
    }
}

}  // namespace
}  // namespace varnok::test
