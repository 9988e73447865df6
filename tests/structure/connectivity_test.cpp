// Bond perception: cell list against all pairs, periodic images, neighbour lists.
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

std::vector<std::vector<std::pair<int, std::int16_t>>> rows() {
    std::vector<std::vector<std::pair<int, std::int16_t>>> r;
    for (int i = 1; i <= st().connmat.size(); ++i) r.push_back(st().connmat.row(i));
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
        perceive_bonds(PairSearch::AllPairs, 1);
        auto ref = rows();
        for (int t : {1, 8}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + ", threads " + std::to_string(t));
            perceive_bonds(PairSearch::CellList, t);
            EXPECT_EQ(rows(), ref);
            perceive_bonds(PairSearch::AllPairs, t);
            EXPECT_EQ(rows(), ref);
        }
        for (const auto& r : ref) total += static_cast<long>(r.size());
    }
    EXPECT_GT(total, 10000);   // the comparison saw many bonds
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

}  // namespace
}  // namespace varnok::test
