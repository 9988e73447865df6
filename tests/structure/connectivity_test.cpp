// Bond perception: cell list against all pairs, periodic images, neighbour lists.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/geometry.hpp"
#include "tests/structure/structure_fixture.hpp"

namespace varnok::test {
namespace {

using ConnectivityTest = StructureTest;

using Rows = std::vector<std::vector<std::pair<int, std::int16_t>>>;

Rows rows() {
    Rows r;
    for (int i = 1; i <= st().connmat.size(); ++i) r.push_back(st().connmat.row(i));
    return r;
}

// Every pair tested: nearest-image distance inside the window of its element pair.
Rows brute_force_rows() {
    const State& s = st();
    Rows r(static_cast<std::size_t>(s.ncenter()));
    for (int i = 1; i <= s.ncenter(); ++i)
        for (int j = i + 1; j <= s.ncenter(); ++j) {
            const double d = atomdist(i, j);
            if (s.elebondlow(s.a[i].index, s.a[j].index) <= d && d <= s.elebondhigh(s.a[i].index, s.a[j].index)) {
                r[static_cast<std::size_t>(i - 1)].push_back({j, std::int16_t{1}});
                r[static_cast<std::size_t>(j - 1)].push_back({i, std::int16_t{1}});
            }
        }
    for (auto& row : r) std::sort(row.begin(), row.end());
    return r;
}

// The rows up to the first atom with more partners than its neighbour slots
// hold: perception is exact that far and may stop early after it.
Rows up_to_crowded(Rows r) {
    for (std::size_t i = 0; i < r.size(); ++i)
        if (static_cast<int>(r[i].size()) > maxneigh) {
            r.resize(i + 1);
            break;
        }
    return r;
}

// Sets a cell from lengths (Angstrom) and angles (degrees); false when the angles form no cell.
bool set_cell(double a, double b, double c, double al, double be, double ga) {
    State& s = st();
    s.asize = a / units::b2a;
    s.bsize = b / units::b2a;
    s.csize = c / units::b2a;
    s.alpha = al;
    s.beta = be;
    s.gamma = ga;
    try {
        abc2cellv("a test cell");
    } catch (const InputError&) {
        return false;
    }
    s.ifpbc = 3;
    return true;
}

TEST_F(ConnectivityTest, CellListGivesTheBondsOfAllPairs) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    const int elems[] = {1, 6, 7, 8, 16};
    long total = 0;
    for (int trial = 0; trial < 40; ++trial) {
        fresh();
        st().set.bondcrit = trial % 3 == 0 ? 2.5 : 1.15;   // also cutoffs beyond half a small cell
        setbondcrit();
        const bool periodic = trial % 5 != 4;
        double vol = 0;
        if (periodic) {
            double a, b, c;
            do {
                // small cells (down to below one bond length) to ordinary boxes
                double scale = trial % 4 == 0 ? 1.0 + 3.0 * u01(rng) : 4.0 + 12.0 * u01(rng);
                a = scale * (0.6 + 0.8 * u01(rng));
                b = scale * (0.6 + 0.8 * u01(rng));
                c = scale * (0.6 + 0.8 * u01(rng));
            } while (!set_cell(a, b, c, 55 + 70 * u01(rng), 55 + 70 * u01(rng), 55 + 70 * u01(rng)));
            vol = std::abs(dot(st().cellv1, crossprod_raw(st().cellv2, st().cellv3))) * std::pow(units::b2a, 3);
        }
        const int n = periodic ? std::max(3, std::min(500, static_cast<int>(0.12 * vol))) : 300;
        State& s = st();
        s.a = Vec1<AtomRec>(n);
        for (int i = 1; i <= n; ++i) {
            AtomRec& at = s.a[i];
            at.index = elems[rng() % 5];
            if (periodic) {
                // fractional coordinates up to 1.6 cells outside the box
                double f1 = -1.6 + 4.2 * u01(rng), f2 = -1.6 + 4.2 * u01(rng), f3 = -1.6 + 4.2 * u01(rng);
                Vec3 p = f1 * s.cellv1 + f2 * s.cellv2 + f3 * s.cellv3;
                at.x = p[0];
                at.y = p[1];
                at.z = p[2];
            } else {
                at.x = 12.0 / units::b2a * u01(rng);
                at.y = 12.0 / units::b2a * u01(rng);
                at.z = 20.0 / units::b2a * u01(rng) * (trial % 2);   // flat clusters too
            }
        }
        const Rows ref = up_to_crowded(brute_force_rows());
        for (int t : {1, 8}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + ", threads " + std::to_string(t));
            perceive_bonds(PairSearch::CellList, t);
            EXPECT_EQ(up_to_crowded(rows()), ref);
            perceive_bonds(PairSearch::AllPairs, t);
            EXPECT_EQ(up_to_crowded(rows()), ref);
        }
        for (const auto& r : ref) total += static_cast<long>(r.size());
    }
    EXPECT_GT(total, 5000);   // the comparison saw many bonds
}

TEST_F(ConnectivityTest, BondsAcrossCellFaces) {
    struct Case {
        double a, b, c, al, be, ga;
        Vec3 frac1, frac2;   // fractional positions of O and H
    };
    const Case cases[] = {
        {10, 10, 10, 90, 90, 90, {0.02, 0.5, 0.5}, {0.95, 0.5, 0.5}},     // across the x face
        {10, 10, 10, 90, 90, 90, {0.5, 0.5, 0.99}, {0.5, 0.5, -0.10}},    // H outside the box
        {8, 8, 12, 90, 90, 120, {0.5, 0.02, 0.5}, {0.5, 0.93, 0.5}},      // hexagonal, across the b face
        {8, 8, 12, 90, 90, 120, {0.01, 0.01, 0.5}, {0.93, 0.93, 0.5}},    // hexagonal, across an edge
    };
    for (const auto& c : cases) {
        fresh();
        setbondcrit();
        ASSERT_TRUE(set_cell(c.a, c.b, c.c, c.al, c.be, c.ga));
        State& s = st();
        s.a = Vec1<AtomRec>(2);
        s.a[1].index = 8;
        s.a[2].index = 1;
        for (int i = 1; i <= 2; ++i) {
            const Vec3& f = i == 1 ? c.frac1 : c.frac2;
            Vec3 p = f[0] * s.cellv1 + f[1] * s.cellv2 + f[2] * s.cellv3;
            s.a[i].x = p[0];
            s.a[i].y = p[1];
            s.a[i].z = p[2];
        }
        ASSERT_LT(atomdist(1, 2) * units::b2a, 1.1);
        for (PairSearch how : {PairSearch::AllPairs, PairSearch::CellList}) {
            perceive_bonds(how, 2);
            EXPECT_EQ(st().connmat(1, 2), 1);
            EXPECT_EQ(st().connmat(2, 1), 1);
        }
        s.ifpbc = 0;   // without the cell they are far apart
        perceive_bonds(PairSearch::CellList, 1);
        EXPECT_EQ(st().connmat(1, 2), 0);
    }
}

TEST_F(ConnectivityTest, NeighbourListsAscendingAndEmptyForIsolatedAtoms) {
    // methanol with a sodium atom far away as atom 1
    use_file("m.mol2", "@<TRIPOS>MOLECULE\nm\n 7 5\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n"
                       " 1 Na 20 0 0 Na\n 2 H 0 1 0 H\n 3 C 0 0 0 C.3\n 4 H 1 0 0 H\n 5 O 0 -1.4 0 O.3\n"
                       " 6 H 0 0 1 H\n 7 H 0 -1.8 0.9 H\n@<TRIPOS>BOND\n 1 6 3 1\n 2 3 5 1\n 3 4 3 1\n 4 3 2 1\n 5 7 5 1\n");
    readmol2();
    st().set.nthreads = 4;
    genneighlist();
    const State& s = st();
    EXPECT_EQ(s.nneigh(1), 0);
    EXPECT_EQ(s.neigh[3], (std::vector<int>{2, 4, 5, 6}));
    EXPECT_EQ(s.neigh[5], (std::vector<int>{3, 7}));
    EXPECT_EQ(s.neigh[2], (std::vector<int>{3}));
    EXPECT_EQ(output(), "\n Generating neighbouring list...\n");
}

TEST_F(ConnectivityTest, MoreThanThirtyPartnersStopsTheRun) {
    for (int npart : {30, 31}) {
        fresh();
        std::string t = "@<TRIPOS>MOLECULE\nstar\n " + std::to_string(npart + 1) + " " + std::to_string(npart) +
                        "\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n 1 X 0 0 0 H\n 2 C 0 0 0 C.3\n";
        for (int k = 3; k <= npart + 1; ++k) t += " " + std::to_string(k) + " H " + std::to_string(k) + " 0 0 H\n";
        t += "@<TRIPOS>BOND\n 1 1 2 1\n";
        for (int k = 3; k <= npart + 1; ++k) t += " 1 2 " + std::to_string(k) + " 1\n";
        use_file("star.mol2", t);
        readmol2();
        if (npart == 30) {
            genneighlist();
            EXPECT_EQ(st().nneigh(2), 30);
        } else {
            EXPECT_THROW(genneighlist(), FatalStop);
            EXPECT_NE(output().find(" Error: Atom 2 (C) has 31 bonded partners, but at most 30 are supported"),
                      std::string::npos)
                << output();
            EXPECT_NE(output().find("\n Press ENTER button to exit\n"), std::string::npos);
        }
    }
}

// Piled-up atoms: perception stops an atom's list at its 31st partner, so the
// rows stay small, yet the atom that is named gets its true partner count.
TEST_F(ConnectivityTest, PiledUpAtomsStopEarlyAndNameTheTrueCount) {
    struct Case {
        int n;            // coincident carbon atoms after a lone hydrogen far away
        PairSearch how;
    };
    for (const Case& c : {Case{3000, PairSearch::Auto}, Case{400, PairSearch::AllPairs}, Case{400, PairSearch::CellList}}) {
        fresh();
        setbondcrit();
        State& s = st();
        s.set.nthreads = 4;
        s.a = Vec1<AtomRec>(c.n + 1);
        s.a[1].index = 1;
        s.a[1].x = 50.0;
        for (int i = 2; i <= c.n + 1; ++i) s.a[i].index = 6;
        perceive_bonds(c.how, 4);
        SCOPED_TRACE(c.n);
        EXPECT_TRUE(s.connmat.row(1).empty());
        EXPECT_EQ(static_cast<int>(s.connmat.row(2).size()), c.n - 1);
        long entries = 0;
        for (int i = 1; i <= c.n + 1; ++i) {
            entries += static_cast<long>(s.connmat.row(i).size());
            for (const auto& pc : s.connmat.row(i)) EXPECT_EQ(s.connmat(pc.first, i), 1);   // symmetric
        }
        EXPECT_LT(entries, 2L * (c.n + 1) * (maxneigh + 2));   // not every pair
        EXPECT_THROW(genneighlist(), FatalStop);
        EXPECT_NE(output().find(" Error: Atom 2 (C) has " + std::to_string(c.n - 1) +
                                " bonded partners, but at most 30 are supported"),
                  std::string::npos)
            << output();
    }
}

}  // namespace
}  // namespace varnok::test
