#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "tests/support/console_capture.hpp"
#include "tests/support/run_program.hpp"
#include "topology/library.hpp"
#include "topology/lookups.hpp"

namespace varnok::test {
namespace {

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_state();
        clear_term_lists();
    }

    // Loads a library of the given sections (each may be empty).
    void library(const std::string& bond, const std::string& ang, const std::string& dih, const std::string& harm,
                 const std::string& imp) {
        std::string path = dir_.write("bonded_param.dat", "$BOND\n" + bond + "\n$ANGLE\n" + ang + "\n$DIHEDRAL\n" + dih +
                                                              "\n$HARM_DIH\n" + harm + "\n$IMPROPER\n" + imp + "\n");
        ConsoleCapture cap;
        loadbonded_param(path);
    }
    // Atoms 1, 2, ... with these types.
    void types(const std::vector<std::string>& t) {
        st().a = Vec1<AtomRec>(static_cast<int>(t.size()));
        for (std::size_t k = 0; k < t.size(); ++k) st().a[static_cast<int>(k) + 1].atmtype = t[k];
    }

    Workdir dir_{false};
};

TEST_F(LookupTest, BondsEitherWayRoundFirstEntryWins) {
    library("ca-ha 344.3 1.087\nc3-hc 337.3 1.092\nhc-c3 1.0 1.0\n", "", "", "", "");
    types({"ha", "ca", "hc", "c3", "zz"});
    double r0 = -1, k = -1;
    std::string comment = "old";
    ASSERT_TRUE(findffbond(1, 2, r0, k, comment));
    EXPECT_EQ(comment, "ca-ha");   // the entry's order, not the query's
    EXPECT_DOUBLE_EQ(r0, 0.1087);
    EXPECT_DOUBLE_EQ(k, 344.3 * 4.184 * 100 * 2);
    ASSERT_TRUE(findffbond(4, 3, r0, k, comment));
    EXPECT_EQ(comment, "c3-hc");
    EXPECT_DOUBLE_EQ(r0, 0.1092);
    ASSERT_TRUE(findffbond(3, 4, r0, k, comment));   // the same answer from the memo, the other way round
    EXPECT_EQ(comment, "c3-hc");

    EXPECT_FALSE(findffbond(1, 5, r0, k, comment));
    EXPECT_EQ(comment, "c3-hc");   // outputs untouched
    EXPECT_DOUBLE_EQ(r0, 0.1092);
}

TEST_F(LookupTest, AnglesMatchTheCentreAndTheEndsEitherWay) {
    library("", "ca-ca-ha 48.5 120.0\nca-ha-ca 1.0 1.0\nha-ca-ca 2.0 2.0\n", "", "", "");
    types({"ha", "ca", "ca"});
    double a0 = 0, k = 0;
    std::string comment;
    ASSERT_TRUE(findffang(1, 2, 3, a0, k, comment));
    EXPECT_EQ(comment, "ca-ca-ha");
    EXPECT_DOUBLE_EQ(a0, 120.0);
    EXPECT_DOUBLE_EQ(k, 48.5 * 4.184 * 2);
    ASSERT_TRUE(findffang(2, 1, 3, a0, k, comment));   // centre ha
    EXPECT_EQ(comment, "ca-ha-ca");
    EXPECT_FALSE(findffang(1, 3, 1, a0, k, comment));   // ha-ca-ha
}

TEST_F(LookupTest, DihedralsLastMatchWinsWithWildcardsAtTheEnds) {
    // Specific then wildcard: the wildcard one, being later, is used.
    library("", "", "c3-c3-c3-c3 1 0.18 0.0 3.\nX-c3-c3-X 9 1.40 0.0 3.\n", "", "");
    types({"hc", "c3", "c3", "c3"});
    FFDih d;
    std::string comment;
    ASSERT_TRUE(findffdih(4, 3, 2, 4, d, comment));
    EXPECT_EQ(comment, "X-c3-c3-X");
    EXPECT_DOUBLE_EQ(d.kd[0], 1.40 / 9 * 4.184);
    EXPECT_EQ(d.nterm, 1);
    ASSERT_TRUE(findffdih(1, 2, 3, 4, d, comment));
    EXPECT_EQ(comment, "X-c3-c3-X");

    // Reversed order: the specific one; reverse matches too.
    library("", "", "X-c3-c3-X 9 1.40 0.0 3.\nhc-c3-c3-c3 1 0.18 0.0 3.\n", "", "");
    ASSERT_TRUE(findffdih(4, 3, 2, 1, d, comment));
    EXPECT_EQ(comment, "hc-c3-c3-c3");
    EXPECT_DOUBLE_EQ(d.kd[0], 0.18 * 4.184);
    ASSERT_TRUE(findffdih(1, 2, 3, 4, d, comment));
    EXPECT_EQ(comment, "hc-c3-c3-c3");
    // A wildcard in the middle is the plain name X.
    library("", "", "hc-X-c3-c3 1 0.18 0.0 3.\n", "", "");
    EXPECT_FALSE(findffdih(1, 2, 3, 4, d, comment));
    types({"hc", "X", "c3", "c3"});
    EXPECT_TRUE(findffdih(1, 2, 3, 4, d, comment));
}

TEST_F(LookupTest, HarmonicEntryOverridesAndTermSlots) {
    library("", "", "X-c-c-X 1 0.1 0.0 -1.\nX-c-c-X 1 0.2 180.0 -2.\nX-c-c-X 1 0.3 0.0 3.\n", "", "");
    types({"h", "c", "c", "o"});
    FFDih d;
    std::string comment;
    ASSERT_TRUE(findffdih(1, 2, 3, 4, d, comment));
    EXPECT_EQ(d.nterm, 3);
    EXPECT_EQ(d.pn[0], 1);
    EXPECT_EQ(d.pn[1], 2);
    EXPECT_EQ(d.pn[2], 3);
    EXPECT_DOUBLE_EQ(d.p0[1], 180.0);

    // A later one-term entry wins; a harmonic entry, stored after all periodic ones, wins over both.
    library("", "", "X-c-c-X 1 0.1 0.0 -1.\nX-c-c-X 1 0.2 180.0 -2.\nX-c-c-X 1 0.3 0.0 3.\nh-c-c-o 2 1.0 0.0 2.\n", "",
            "");
    ASSERT_TRUE(findffdih(1, 2, 3, 4, d, comment));
    EXPECT_EQ(d.nterm, 1);
    EXPECT_EQ(d.pn[0], 2);
    EXPECT_DOUBLE_EQ(d.kd[0], 0.5 * 4.184);
    EXPECT_EQ(comment, "h-c-c-o");

    dir_.write("bonded_param.dat", "$HARM_DIH\no-c-c-h 10.0 -120.0\n\n$IMPROPER\n\n$BOND\n\n$ANGLE\n\n"
                                   "$DIHEDRAL\nh-c-c-o 2 1.0 0.0 2.\n\n");
    {
        ConsoleCapture cap;
        loadbonded_param(dir_.path() + "/bonded_param.dat");
    }
    ASSERT_TRUE(findffdih(1, 2, 3, 4, d, comment));
    EXPECT_EQ(d.nterm, -1);
    EXPECT_DOUBLE_EQ(d.kd[0], 10.0 * 4.184 * 2);
    EXPECT_DOUBLE_EQ(d.p0[0], -120.0);
    EXPECT_EQ(d.pn[0], 0);
    EXPECT_EQ(comment, "o-c-c-h");
}

TEST_F(LookupTest, ImpropersAnyOrderOfTheOuterThreeCentreByTwoCharacters) {
    library("", "", "", "",
            "ca-hn-n-o 1.1 180. 2.\n"
            "X-X-c-o 10.5 180. 2.\n"
            "hc-c3-ca-X 3.3 180. 2.\n"
            "c3-c3-c3x-c3 4.4 180. 2.\n");
    double kd = 0, p0 = 0;
    int pn = 0;
    std::string comment;
    // All six orders of the outer atoms of ca, hn, o around n.
    const std::vector<std::array<std::string, 3>> orders = {{"ca", "hn", "o"}, {"ca", "o", "hn"}, {"hn", "ca", "o"},
                                                            {"hn", "o", "ca"}, {"o", "ca", "hn"}, {"o", "hn", "ca"}};
    for (const auto& o : orders) {
        types({o[0], o[1], "n", o[2]});
        SCOPED_TRACE(o[0] + " " + o[1] + " " + o[2]);
        ASSERT_TRUE(findffimp(1, 2, 3, 4, kd, p0, pn, comment));
        EXPECT_EQ(comment, "ca-hn-n-o");
        EXPECT_DOUBLE_EQ(kd, 1.1 * 4.184);
        EXPECT_EQ(pn, 2);
    }
    // X in both first places: centre c and an o anywhere among the outer atoms.
    for (const auto& t : std::vector<std::vector<std::string>>{{"o", "c3", "c", "n"}, {"c3", "n", "c", "o"}}) {
        types(t);
        ASSERT_TRUE(findffimp(1, 2, 3, 4, kd, p0, pn, comment));
        EXPECT_EQ(comment, "X-X-c-o");
    }
    types({"n", "c3", "c", "n"});
    EXPECT_FALSE(findffimp(1, 2, 3, 4, kd, p0, pn, comment));
    // X in the fourth place is the plain name X.
    types({"hc", "c3", "ca", "ha"});
    EXPECT_FALSE(findffimp(1, 2, 3, 4, kd, p0, pn, comment));
    types({"hc", "c3", "ca", "X"});
    ASSERT_TRUE(findffimp(1, 2, 3, 4, kd, p0, pn, comment));
    EXPECT_EQ(comment, "hc-c3-ca-X");
    // The centre type counts by its first two characters: cd stays cd, cox is co,
    // and an entry centre of three characters never matches.
    types({"c3", "c3", "c3x", "c3"});
    EXPECT_FALSE(findffimp(1, 2, 3, 4, kd, p0, pn, comment));
    types({"o", "c3", "cox", "n"});
    EXPECT_FALSE(findffimp(1, 2, 3, 4, kd, p0, pn, comment));
    library("", "", "", "", "X-X-co-o 1.0 180. 2.\nX-o-co-n 2.0 180. 2.\n");
    ASSERT_TRUE(findffimp(1, 2, 3, 4, kd, p0, pn, comment));   // last match wins
    EXPECT_EQ(comment, "X-o-co-n");
    EXPECT_DOUBLE_EQ(kd, 2.0 * 4.184);
}

TEST_F(LookupTest, ShippedLibraryTakesTheMostSpecificEntry) {
    {
        ConsoleCapture cap;
        loadbonded_param(std::string(VARNOK_DATA_DIR) + "/bonded_param.dat");
    }
    const FFLibrary& ff = st().ff;
    double kd = 0, p0 = 0;
    int pn = 0;
    std::string comment;
    FFDih d;
    // A carboxylate carbon (acetate: c3, o, o around c) takes X-o-c-o, not X-X-c-o;
    // a carbonyl with one o keeps X-X-c-o.
    types({"c3", "c", "o", "o", "n"});
    for (const std::array<int, 3>& o : std::vector<std::array<int, 3>>{{1, 3, 4}, {3, 4, 1}, {4, 1, 3}}) {
        ASSERT_TRUE(findffimp(o[0], o[1], 2, o[2], kd, p0, pn, comment));
        EXPECT_EQ(comment, "X-o-c-o");
        EXPECT_DOUBLE_EQ(kd, 4.6024);
        EXPECT_DOUBLE_EQ(p0, 180.0);
        EXPECT_EQ(pn, 2);
    }
    ASSERT_TRUE(findffimp(1, 3, 2, 5, kd, p0, pn, comment));
    EXPECT_EQ(comment, "X-X-c-o");
    EXPECT_DOUBLE_EQ(kd, 10.5 * 4.184);
    // A specific dihedral wins over X-c3-c3-X with both its terms, either way round.
    types({"hc", "c3", "c3", "oh"});
    for (const std::array<int, 4>& q : std::vector<std::array<int, 4>>{{1, 2, 3, 4}, {4, 3, 2, 1}}) {
        ASSERT_TRUE(findffdih(q[0], q[1], q[2], q[3], d, comment));
        EXPECT_EQ(comment, "hc-c3-c3-oh");
        ASSERT_EQ(d.nterm, 2);
        EXPECT_EQ(d.pn[0], 3);
        EXPECT_DOUBLE_EQ(d.kd[1], 0.25 * 4.184);
        EXPECT_EQ(d.pn[1], 1);
    }

    // No entry is shadowed by a later, more general one: the types of each
    // entry, every X a type of its own, find an entry with as many X.
    auto nx = [](const std::string& a, const std::string& b) { return (a == "X") + (b == "X"); };
    auto own = [](const std::string& n, const char* fresh) { return n == "X" ? std::string(fresh) : n; };
    for (int m = 1; m <= ff.dih.size(); ++m) {
        const auto nm = ff.dih[m].name;
        types({own(nm[0], "zz1"), nm[1], nm[2], own(nm[3], "zz2")});
        ASSERT_TRUE(findffdih(1, 2, 3, 4, d, comment));
        EXPECT_EQ(nx(d.name[0], d.name[3]), nx(nm[0], nm[3])) << "dihedral entry " << m << " gives " << comment;
    }
    for (int m = 1; m <= ff.imp.size(); ++m) {
        const auto nm = ff.imp[m].name;
        types({own(nm[0], "zz1"), own(nm[1], "zz2"), nm[2], nm[3]});
        ASSERT_TRUE(findffimp(1, 2, 3, 4, kd, p0, pn, comment));
        const std::string::size_type a = comment.find('-'), b = comment.find('-', a + 1);
        EXPECT_EQ(nx(comment.substr(0, a), comment.substr(a + 1, b - a - 1)), nx(nm[0], nm[1]))
            << "improper entry " << m << " gives " << comment;
    }
}

TEST_F(LookupTest, AnswersFollowEveryReload) {
    types({"ca", "ha"});
    double r0 = 0, k = 0;
    std::string comment;
    library("ca-ha 344.3 1.087\n", "", "", "", "");
    ASSERT_TRUE(findffbond(1, 2, r0, k, comment));
    library("ca-ha 344.3 1.2\n", "", "", "", "");   // the same size, new values
    ASSERT_TRUE(findffbond(1, 2, r0, k, comment));
    EXPECT_DOUBLE_EQ(r0, 0.12);
    library("c-c 1 1\n", "", "", "", "");
    EXPECT_FALSE(findffbond(1, 2, r0, k, comment));

    // A fresh state with a library filled by hand.
    reset_state();
    types({"ca", "ha"});
    FFBond b;
    b.name = {"ha", "ca"};
    b.r0 = 0.5;
    st().ff.bond.push_back(b);
    ASSERT_TRUE(findffbond(1, 2, r0, k, comment));
    EXPECT_DOUBLE_EQ(r0, 0.5);
    EXPECT_EQ(comment, "ha-ca");
}

TEST_F(LookupTest, MissingListsRecordEachCombinationOnce) {
    addbondmiss("ca", "ha");
    addbondmiss("ha", "ca");
    addbondmiss("ca", "ca");
    addangmiss("ca", "c3", "ha");
    addangmiss("ha", "c3", "ca");
    addangmiss("ca", "ha", "c3");   // another centre
    adddihmiss("hc", "c3", "c3", "oh");
    adddihmiss("oh", "c3", "c3", "hc");
    adddihmiss("hc", "c3", "c3", "hc");
    adddihmiss("c3", "hc", "oh", "c3");   // not the reverse
    addimpmiss("ca", "hn", "n", "o");
    addimpmiss("o", "ca", "n", "hn");
    addimpmiss("hn", "o", "n", "ca");
    addimpmiss("ca", "hn", "n", "c3");   // differs in the third outer name
    addimpmiss("ca", "n", "hn", "o");    // another centre
    const TermTypeLists& t = st().terms;
    ASSERT_EQ(t.bond_miss.size(), 2);
    EXPECT_EQ(t.bond_miss[1], (std::array<std::string, 2>{"ca", "ha"}));
    EXPECT_EQ(t.bond_miss[2], (std::array<std::string, 2>{"ca", "ca"}));
    ASSERT_EQ(t.ang_miss.size(), 2);
    EXPECT_EQ(t.ang_miss[2], (std::array<std::string, 3>{"ca", "ha", "c3"}));
    ASSERT_EQ(t.dih_miss.size(), 3);
    EXPECT_EQ(t.dih_miss[1], (std::array<std::string, 4>{"hc", "c3", "c3", "oh"}));
    EXPECT_EQ(t.dih_miss[3], (std::array<std::string, 4>{"c3", "hc", "oh", "c3"}));
    ASSERT_EQ(t.imp_miss.size(), 3);
    EXPECT_EQ(t.imp_miss[2], (std::array<std::string, 4>{"ca", "hn", "n", "c3"}));

    // Emptied at a new write, and also when the state is reset elsewhere.
    clear_term_lists();
    EXPECT_EQ(st().terms.bond_miss.size(), 0);
    addbondmiss("ha", "ca");
    ASSERT_EQ(st().terms.bond_miss.size(), 1);
    EXPECT_EQ(st().terms.bond_miss[1][0], "ha");
    reset_state();
    addbondmiss("ca", "ha");
    addimpmiss("o", "ca", "n", "hn");
    EXPECT_EQ(st().terms.bond_miss.size(), 1);
    EXPECT_EQ(st().terms.imp_miss.size(), 1);
}

TEST_F(LookupTest, DerivedListsKeepEveryRecord) {
    addbondderv("c3", "hc", 2.06, 0.35);
    addbondderv("c3", "hc", 2.07, 0.34);
    addangderv("hc", "c3", "hc", 107.5, 0.08);
    adddihderv("hc", "c3", "c3", "hc", -60.0, 0.001);
    const TermTypeLists& t = st().terms;
    ASSERT_EQ(t.bond_derv.size(), 2);
    EXPECT_EQ(t.bond_derv[2].name, (std::array<std::string, 2>{"c3", "hc"}));
    EXPECT_DOUBLE_EQ(t.bond_derv[2].value, 2.07);
    EXPECT_DOUBLE_EQ(t.bond_derv[2].k, 0.34);
    ASSERT_EQ(t.ang_derv.size(), 1);
    EXPECT_DOUBLE_EQ(t.ang_derv[1].value, 107.5);
    ASSERT_EQ(t.dih_derv.size(), 1);
    EXPECT_DOUBLE_EQ(t.dih_derv[1].value, -60.0);
    clear_term_lists();
    EXPECT_EQ(st().terms.bond_derv.size(), 0);
}

}  // namespace
}  // namespace varnok::test
