// Bond, angle and dihedral lists, their order, filters and thresholds, and the internal coordinates.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/structure/structure_fixture.hpp"

namespace varnok::test {
namespace {

using TermsTest = StructureTest;
using A2 = std::array<int, 2>;
using A3 = std::array<int, 3>;
using A4 = std::array<int, 4>;

// Coordinates are in Angstrom; add_group converts them to Bohr when it stores them, and the
// element number goes into AtomRec::index.
struct Atom {
    int element;
    double x, y, z;   // Angstrom
};

// Bonds from add_group collect here until perceive_terms turns them into connmat entries and
// empties the list. The function-local static keeps them across several add_group calls in one
// test.
std::vector<A2>& pending_bonds() {
    static std::vector<A2> b;
    return b;
}

// Appends atoms and their bonds (indices within the group, from 1) to the structure.
void add_group(const std::vector<Atom>& atoms, const std::vector<A2>& bonds) {
    State& s = st();
    // Taking ncenter before appending maps group index 1 to base + 1. For example, the second
    // ethane has base 8, so its bond {7, 8} becomes {15, 16}.
    const int base = s.ncenter();
    for (const Atom& at : atoms) {
        AtomRec r;
        r.index = at.element;
        // Dividing by b2a gives Bohr, the same unit that fresh() leaves the covalent radii in.
        r.x = at.x / units::b2a;
        r.y = at.y / units::b2a;
        r.z = at.z / units::b2a;
        s.a.push_back(r);
    }
    for (const A2& b : bonds) pending_bonds().push_back({base + b[0], base + b[1]});
}

// Connectivity of the groups added, then the neighbour and term lists.
void perceive_terms() {
    // Connectivity is rebuilt for all atoms from the pending list only, each bond with code 1.
    // Clearing the list lets the next fresh() group start with no bonds left over.
    st().connmat.reset(st().ncenter());
    for (const A2& b : pending_bonds()) st().connmat.set(b[0], b[1], 1);
    pending_bonds().clear();
    genneighlist();
    genall_ang_dih();
}

// Ideal staggered ethane: carbons 7 and 8; hydrogens 4-6 on carbon 7 and 1-3 on carbon 8, so that
// generation order and sorted order of its dihedrals differ.
void add_ethane(double shift) {
    std::vector<Atom> at(8);
    // t is the tetrahedral angle. Each hydrogen sits ch from its carbon, with axial part ax =
    // -ch*cos(t) (about 0.364) and radial part r = ch*sin(t) (about 1.027).
    const double cc = 1.53, ch = 1.09, t = 109.5 * units::pi / 180.0;
    at[6] = {6, shift, 0, 0};
    at[7] = {6, shift + cc, 0, 0};
    for (int k = 0; k < 3; ++k) {
        double phi = 2.0 * units::pi * k / 3.0;
        double r = ch * std::sin(t), ax = -ch * std::cos(t);
        // Atoms 4-6 lie beyond carbon 7, on the side away from carbon 8.
        at[static_cast<std::size_t>(3 + k)] = {1, shift - ax, r * std::cos(phi), r * std::sin(phi)};
        // Atoms 1-3 lie beyond carbon 8 and are turned 60 degrees against those on carbon 7, which
        // makes the conformation staggered.
        at[static_cast<std::size_t>(k)] = {1, shift + cc + ax, r * std::cos(phi + units::pi / 3), r * std::sin(phi + units::pi / 3)};
    }
    add_group(at, {{7, 8}, {7, 4}, {7, 5}, {7, 6}, {8, 1}, {8, 2}, {8, 3}});
}

// Bonds come from the mol2 file itself, because genconnmat is not called. Output is cleared just
// before genall_ang_dih, so only its messages are compared. The expected lists are in
// lexicographic order.
TEST_F(TermsTest, EthanolListsAndInternalCoordinates) {
    use_test_file("structure/ethanol.mol2");
    readmol2();
    genneighlist();
    clear_output();
    genall_ang_dih();
    const State& s = st();
    const std::vector<A2> bonds = {{1, 2}, {1, 4}, {1, 5}, {1, 6}, {2, 3}, {2, 7}, {2, 8}, {3, 9}};
    const std::vector<A3> angles = {{2, 1, 4}, {2, 1, 5}, {2, 1, 6}, {4, 1, 5}, {4, 1, 6}, {5, 1, 6}, {1, 2, 3},
                                    {1, 2, 7}, {1, 2, 8}, {3, 2, 7}, {3, 2, 8}, {7, 2, 8}, {2, 3, 9}};
    const std::vector<A4> dihs = {{1, 2, 3, 9}, {3, 2, 1, 4}, {3, 2, 1, 5}, {3, 2, 1, 6}, {4, 1, 2, 7}, {4, 1, 2, 8},
                                  {5, 1, 2, 7}, {5, 1, 2, 8}, {6, 1, 2, 7}, {6, 1, 2, 8}, {7, 2, 3, 9}, {8, 2, 3, 9}};
    EXPECT_EQ(s.bond.raw(), bonds);
    EXPECT_EQ(s.angle.raw(), angles);
    EXPECT_EQ(s.dih.raw(), dihs);
    // 33 = 8 bonds + 13 angles + 12 dihedrals, numbered from 1 in that order. Rows 1-8 are bonds,
    // 9-21 angles and 22-33 dihedrals, so row 9 is angles[0].
    ASSERT_EQ(s.nric(), 33);
    for (int r = 1; r <= 33; ++r) {
        A4 want{0, 0, 0, 0};
        int nat = r <= 8 ? 2 : r <= 21 ? 3 : 4;
        if (nat == 2) std::copy_n(bonds[static_cast<std::size_t>(r - 1)].begin(), 2, want.begin());
        if (nat == 3) std::copy_n(angles[static_cast<std::size_t>(r - 9)].begin(), 3, want.begin());
        if (nat == 4) want = dihs[static_cast<std::size_t>(r - 22)];
        EXPECT_EQ(s.ricnatm[r], nat) << r;
        // Only the first nat atoms of each row are compared; the entries after them are not
        // checked.
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + nat, s.ricatm[r].begin())) << r;
    }
    EXPECT_EQ(output(), " Determining bond list...\n Number of bonds:         8\n"
                        " Determining angle list...\n Number of angles:        13\n"
                        " Determining dihedral list...\n Number of dihedrals:        12\n");
}

// The mol2 file gives bonds directly, while the pdb and pqr files get them from genconnmat. All
// three must give the same counts and the same internal coordinates, and ric[0] from the mol2 file
// is the reference.
TEST_F(TermsTest, PerceivedBondsOfRealStructuresMatchTheirMol2) {
    struct Case {
        const char* name;
        int nbond, nangle, ndih;
    };
    for (const Case& c : {Case{"water", 2, 1, 0}, Case{"methanol", 5, 7, 3}, Case{"ethanol", 8, 13, 12},
                          Case{"benzene", 12, 18, 24}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<A4>> ric;
        for (const char* ext : {".mol2", ".pdb", ".pqr"}) {
            // fresh() resets the state between the three loads, so no atoms or bonds carry over
            // from one file to the next.
            fresh();
            use_test_file(std::string("structure/") + c.name + ext);
            load();
            EXPECT_EQ(st().nbond(), c.nbond) << ext;
            EXPECT_EQ(st().nangle(), c.nangle) << ext;
            EXPECT_EQ(st().ndih(), c.ndih) << ext;
            ric.push_back(st().ricatm.raw());
        }
        EXPECT_EQ(ric[1], ric[0]);
        EXPECT_EQ(ric[2], ric[0]);
    }
}

TEST_F(TermsTest, WaterFromPdb) {
    use_test_file("structure/water.pdb");
    load();
    EXPECT_EQ(st().bond.raw(), (std::vector<A2>{{1, 2}, {1, 3}}));
    EXPECT_EQ(st().angle.raw(), (std::vector<A3>{{2, 1, 3}}));
    EXPECT_EQ(st().ndih(), 0);
    EXPECT_EQ(st().nric(), 3);
}

// A three-membered ring gives three angles but no dihedral, since any four-atom path would return
// to its first atom. The four-membered ring gives one dihedral per central bond, each written with
// its first atom smaller than its last.
TEST_F(TermsTest, RingsOfThreeAndFour) {
    add_group({{6, 0, 0, 0}, {6, 1.5, 0, 0}, {6, 0.75, 1.3, 0}}, {{1, 2}, {2, 3}, {3, 1}});
    perceive_terms();
    EXPECT_EQ(st().ndih(), 0);
    EXPECT_EQ(st().nangle(), 3);

    fresh();
    add_group({{6, 0, 0, 0}, {6, 1.5, 0, 0}, {6, 1.5, 1.5, 0.2}, {6, 0, 1.5, 0}}, {{1, 2}, {2, 3}, {3, 4}, {4, 1}});
    perceive_terms();
    EXPECT_EQ(st().dih.raw(), (std::vector<A4>{{1, 2, 3, 4}, {1, 4, 3, 2}, {2, 1, 4, 3}, {3, 2, 1, 4}}));
}

// With both angles at 180 degrees, the single H-C-C-H dihedral is dropped, so the internal
// coordinates are the 3 bonds and 2 angles.
TEST_F(TermsTest, NearLinearAnglesDropDihedrals) {
    // acetylene: both H-C-C angles are 180 degrees
    add_group({{1, -1.66, 0, 0}, {6, -0.6, 0, 0}, {6, 0.6, 0, 0}, {1, 1.66, 0, 0}}, {{1, 2}, {2, 3}, {3, 4}});
    perceive_terms();
    EXPECT_EQ(st().ndih(), 0);
    EXPECT_TRUE(has_line(output(), "        1 dihedrals deviate from linear less than 1 degree, they are ignored"));
    EXPECT_TRUE(has_line(output(), " Number of dihedrals:         0"));
    // kept aside for its 1-4 pair only, not an internal coordinate
    EXPECT_EQ(st().lindih.raw(), (std::vector<A4>{{1, 2, 3, 4}}));
    EXPECT_EQ(st().nric(), 3 + 2);

    // a chain whose first angle is just below or just above 179 degrees
    for (double ang : {178.9, 179.1}) {
        fresh();
        double t = ang * units::pi / 180.0;
        // Atom 1 is one unit from atom 2 at the origin, and atom 3 lies along +x, so the angle
        // 1-2-3 equals ang. The test shows the cut-off is 179 degrees.
        add_group({{6, std::cos(t), std::sin(t), 0}, {6, 0, 0, 0}, {6, 1.5, 0, 0}, {6, 2.0, 0.5, 1.2}},
                  {{1, 2}, {2, 3}, {3, 4}});
        perceive_terms();
        EXPECT_EQ(st().ndih(), ang < 179.0 ? 1 : 0) << ang;
        EXPECT_EQ(st().lindih.size(), ang < 179.0 ? 0 : 1) << ang;
        EXPECT_EQ(output().find("deviate from linear") != std::string::npos, ang > 179.0) << ang;
    }
}

// 1111 ethanes at 9 dihedrals each give 9999. The extra four-atom chain brings the total to 10000,
// where sorting is skipped and the message appears.
TEST_F(TermsTest, TenThousandTermsKeepGenerationOrder) {
    for (int extra : {0, 1}) {
        fresh();
        for (int u = 0; u < 1111; ++u) add_ethane(10.0 * u);   // 9 dihedrals each
        if (extra == 1)
            add_group({{6, -10, 0, 0}, {6, -8.5, 0, 0}, {6, -8.0, 1.4, 0}, {6, -6.5, 1.5, 0.3}},
                      {{1, 2}, {2, 3}, {3, 4}});
        perceive_terms();
        const auto& d = st().dih.raw();
        ASSERT_EQ(st().ndih(), 9999 + extra);
        // {1, 8, 7, 4} comes first both when generated and when sorted. The second entry tells the
        // two orders apart: {2, 8, 7, 4} is generation order, while sorted order would put {1, 8,
        // 7, 5} there.
        EXPECT_EQ(d[0], (A4{1, 8, 7, 4}));
        for (const A4& x : d) EXPECT_LT(x[0], x[3]);
        const std::string msg = " Number of dihedrals is larger than 10000, sorting the terms is ignored";
        if (extra == 0) {
            EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
            EXPECT_FALSE(has_line(output(), msg));
        } else {
            EXPECT_EQ(d[1], (A4{2, 8, 7, 4}));   // generation order
            EXPECT_FALSE(std::is_sorted(d.begin(), d.end()));
            EXPECT_TRUE(has_line(output(), msg));
        }
    }
}

// Each water adds exactly one angle. The message appears at 10000 angles and not at 9999.
TEST_F(TermsTest, TenThousandAnglesLine) {
    for (int nwat : {9999, 10000}) {
        fresh();
        for (int w = 0; w < nwat; ++w)
            add_group({{8, 5.0 * w, 0, 0}, {1, 5.0 * w + 0.96, 0, 0}, {1, 5.0 * w - 0.24, 0.93, 0}}, {{1, 2}, {1, 3}});
        perceive_terms();
        EXPECT_EQ(st().nangle(), nwat);
        // Indexing is from 1, so angle[2] is the H-O-H angle of the second water, atoms 4, 5 and
        // 6.
        EXPECT_EQ(st().angle[2], (A3{5, 4, 6}));
        EXPECT_EQ(has_line(output(), " Number of angles is larger than 10000, sorting the terms is ignored"),
                  nwat == 10000);
    }
}

TEST_F(TermsTest, SkippingDihedrals) {
    // Only the value 1 skips the dihedrals; 0, 2 and -1 all generate them.
    for (int skip : {1, 0, 2, -1}) {
        fresh();
        use_test_file("structure/ethanol.mol2");
        readmol2();
        st().set.iskipgendih = skip;
        genneighlist();
        genall_ang_dih();
        const bool skipped = skip == 1;
        EXPECT_EQ(st().ndih(), skipped ? 0 : 12) << skip;
        // With dihedrals skipped, 21 = 8 bonds + 13 angles.
        EXPECT_EQ(st().nric(), skipped ? 21 : 33) << skip;
        EXPECT_EQ(has_line(output(), " Determining dihedral list is skipped because \"iskipgendih\" in varnok.ini "
                                     "has been set to 1"),
                  skipped);
        EXPECT_EQ(has_line(output(), " Determining dihedral list..."), !skipped);
    }
}

// The two atoms are 5 Angstrom apart and no bond is given, so every list and the internal
// coordinates are empty.
TEST_F(TermsTest, NoBondsGiveEmptyLists) {
    add_group({{11, 0, 0, 0}, {17, 5, 0, 0}}, {});
    perceive_terms();
    EXPECT_EQ(st().nbond(), 0);
    EXPECT_EQ(st().nangle(), 0);
    EXPECT_EQ(st().ndih(), 0);
    EXPECT_EQ(st().nric(), 0);
}

}  // namespace
}  // namespace varnok::test
