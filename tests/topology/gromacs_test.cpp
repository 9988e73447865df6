// The written topologies read by GROMACS itself: grompp accepts every
// parameterised .top/.itp without a warning and makes the interactions the
// .itp lists, and a short energy minimisation of them runs.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <sstream>

#include "tests/topology/gromacs_support.hpp"
#include "tests/topology/topology_support.hpp"

namespace varnok::test {
namespace {

const char* const em_mdp =
    "integrator     = steep\n"
    "nsteps         = 40\n"
    "cutoff-scheme  = Verlet\n"
    "pbc            = xyz\n"
    "coulombtype    = Cut-off\n"
    "rcoulomb       = 1.0\n"
    "rvdw           = 1.0\n";

// One run of the program that writes the .gro and a set of topologies of one
// molecule (x.gro; stem.top with stem.itp per request), boxed for grompp.
struct Molecule {
    std::unique_ptr<Workdir> w = std::make_unique<Workdir>();
    RunResult run;
    Shell box;
};

void add(std::vector<std::string>& v, const std::vector<std::string>& more) { v.insert(v.end(), more.begin(), more.end()); }

void prepare(Molecule& m, const std::string& mol2, const std::vector<std::string>& answers) {
    m.run = m.w->run(answers, {mol2});
    if (m.run.status == 0 && have_program("gmx")) {
        m.w->write("em.mdp", em_mdp);
        m.box = run_in(m.w->path(), "gmx -quiet editconf -f x.gro -o box.gro -box 3 3 3 -c");
    }
}

// N-methylacetamide, mSeminario: modes 1 to 7 (m1 ... m7), rigid region the
// amide group C2 O3 N4 H9; then DRIH chosen at the method menu: modes 2 and 5 (d2, d5).
const Molecule& nma() {
    static const Molecule m = [] {
        Molecule x;
        x.w->copy_test_file("topology/nma/nma.mol2", "nma.mol2");
        x.w->copy_test_file("topology/nma/hessian", "hessian");
        write_types(*x.w, nma_gaff);
        std::vector<std::string> a{"2", "x.gro"};
        add(a, typed("1", {"1", "m1.top", "m1.itp"}));
        add(a, typed("1", {"2", "hessian", "m2.top", "m2.itp"}));
        add(a, typed("1", {"3", "m3.top", "m3.itp"}));
        add(a, typed("1", {"4", "m4.top", "m4.itp"}));
        add(a, typed("1", {"5", "2,3,4,9", "m5.top", "m5.itp"}));
        add(a, typed("1", {"6", "2,3,4,9", "m6.top", "m6.itp"}));
        add(a, typed("1", {"7", "m7.top", "m7.itp"}));
        add(a, {"-1", "4"});
        add(a, typed("1", {"2", "d2.top", "d2.itp"}));
        add(a, typed("1", {"5", "2,3,4,9", "d5.top", "d5.itp", "0"}));
        prepare(x, "nma.mol2", a);
        return x;
    }();
    return m;
}

// Benzene, DRIH from varnok.ini: modes 2 to 7 (b2 ... b7), rigid region C1 C2 H7.
const Molecule& benzene() {
    static const Molecule m = [] {
        Molecule x;
        x.w->copy_test_file("hessian/xtb/benzene/benzene.mol2", "benzene.mol2");
        x.w->copy_test_file("hessian/xtb/benzene/hessian", "hessian");
        x.w->set_ini("k_method", "4");
        write_types(*x.w, benzene_gaff);
        std::vector<std::string> a{"2", "x.gro"};
        add(a, typed("1", {"2", "hessian", "b2.top", "b2.itp"}));
        for (std::string mode : {"3", "4", "7"}) add(a, typed("1", {mode, "b" + mode + ".top", "b" + mode + ".itp"}));
        for (std::string mode : {"5", "6"}) add(a, typed("1", {mode, "1,2,7", "b" + mode + ".top", "b" + mode + ".itp"}));
        a.push_back("0");
        prepare(x, "benzene.mol2", a);
        return x;
    }();
    return m;
}

// The molecules written and boxed, or a failure naming what went wrong.
::testing::AssertionResult ready(const std::vector<const Molecule*>& ms) {
    for (const Molecule* m : ms) {
        if (m->run.status != 0) return ::testing::AssertionFailure() << "program run failed\n" << m->run.err << m->run.out;
        if (m->box.status != 0) return ::testing::AssertionFailure() << "gmx editconf failed\n" << m->box.out;
    }
    return ::testing::AssertionSuccess();
}

// Both molecules, written side by side.
std::vector<const Molecule*> both() {
    auto a = std::async(std::launch::async, nma);
    auto b = std::async(std::launch::async, benzene);
    return {&a.get(), &b.get()};
}

Shell grompp(const Molecule& m, const std::string& stem) {
    return run_in(m.w->path(), "gmx -quiet grompp -f em.mdp -c box.gro -p " + stem + ".top -o " + stem + ".tpr -po " +
                                   stem + ".mdout.mdp -maxwarn 0");
}

int count_of(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
    return n;
}

TEST(GromacsReads, EveryParameterisedTopologyPassesGrompp) {
    if (!have_program("gmx")) GTEST_SKIP() << "gmx (GROMACS) is not installed; topologies not checked by grompp";
    auto ms = both();
    ASSERT_TRUE(ready(ms));
    const Molecule &n = *ms[0], &b = *ms[1];
    using Counts = std::map<std::string, int>;
    // Counted by hand. N-methylacetamide: 11 bonds, 18 angles, 16 dihedrals
    // (16 distinct 1-4 ends, no ring), impropers at the c and n centres; the
    // library gives 20 periodic lines, 9 of them with a zero barrier (X-c3-n-X,
    // X-c-c3-X), which grompp drops. Rigid region 2,3,4,9: the 4 dihedrals
    // about C2-N4 and the 12 angles touching it come from the Hessian.
    // Benzene: 12 bonds, 18 angles, 24 dihedrals X-ca-ca-X, 21 distinct 1-4
    // ends, 6 impropers; rigid region 1,2,7: the 4 dihedrals about C1-C2 and
    // 10 angles, which leaves 18 pairs.
    const Counts nma_lib{{"BONDS", 11}, {"ANGLES", 18}, {"PDIHS", 11}, {"LJ14", 16}, {"PIDIHS", 2}};
    const Counts nma_rigid{{"BONDS", 11}, {"ANGLES", 18}, {"IDIHS", 4}, {"PDIHS", 6}, {"LJ14", 12}, {"PIDIHS", 2}};
    Counts nma_rigid_drih = nma_rigid;
    nma_rigid_drih["CROSS_BOND_BOND"] = 12;
    const Counts ben_lib{{"BONDS", 12}, {"ANGLES", 18}, {"PDIHS", 24}, {"LJ14", 21}, {"PIDIHS", 6}};
    const Counts ben_rigid{{"BONDS", 12},  {"ANGLES", 18}, {"CROSS_BOND_BOND", 10}, {"IDIHS", 4},
                           {"PDIHS", 20},  {"LJ14", 18},   {"PIDIHS", 6}};
    Counts ben_7 = ben_lib;
    ben_7["CROSS_BOND_BOND"] = 18;
    struct Case {
        const Molecule* m;
        std::string stem;
        Counts expect;
    };
    const std::vector<Case> cases = {
        {&n, "m2", {{"BONDS", 11}, {"ANGLES", 18}, {"IDIHS", 16}}},
        {&n, "m3", nma_lib},
        {&n, "m4", nma_lib},
        {&n, "m5", nma_rigid},
        {&n, "m6", nma_rigid},
        {&n, "m7", nma_lib},
        {&n, "d2", {{"BONDS", 11}, {"ANGLES", 18}, {"CROSS_BOND_BOND", 18}, {"IDIHS", 16}}},
        {&n, "d5", nma_rigid_drih},
        {&b, "b2", {{"BONDS", 12}, {"ANGLES", 18}, {"CROSS_BOND_BOND", 18}, {"IDIHS", 24}}},
        {&b, "b3", ben_lib},
        {&b, "b4", ben_lib},
        {&b, "b5", ben_rigid},
        {&b, "b6", ben_rigid},
        {&b, "b7", ben_7},
    };
    struct Result {
        Shell grompp, dump;
    };
    std::vector<std::future<Result>> runs;
    for (const auto& c : cases)
        runs.push_back(std::async(std::launch::async, [&c] {
            Result r{grompp(*c.m, c.stem), {}};
            if (r.grompp.status == 0) r.dump = run_in(c.m->w->path(), "gmx -quiet dump -s " + c.stem + ".tpr");
            return r;
        }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Result r = runs[i].get();
        SCOPED_TRACE(c.stem + " in " + c.m->w->path());
        EXPECT_EQ(r.grompp.status, 0) << r.grompp.out;
        EXPECT_FALSE(contains(r.grompp.out, "WARNING")) << r.grompp.out;
        if (r.grompp.status != 0) continue;
        ASSERT_EQ(r.dump.status, 0) << r.dump.out;
        Counts from_itp = itp_counts(c.m->w->read(c.stem + ".itp"));
        Counts in_tpr = tpr_counts(r.dump.out);
        EXPECT_EQ(in_tpr, from_itp) << "tpr " << show(in_tpr) << "\nitp " << show(from_itp);
        EXPECT_EQ(from_itp, c.expect) << "itp " << show(from_itp) << "\nby hand " << show(c.expect);
    }
}

TEST(GromacsReads, ModeOneTopologyLacksOnlyTheBondedTypes) {
    // A mode-1 file leaves the bonded parameters to a force field: grompp on
    // its own refuses exactly its bonded lines, one error each, and nothing else.
    if (!have_program("gmx")) GTEST_SKIP() << "gmx (GROMACS) is not installed; topologies not checked by grompp";
    const Molecule& n = nma();
    ASSERT_TRUE(ready({&n}));
    Shell r = grompp(n, "m1");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(count_of(r.out, "No default Bond types"), 11) << r.out;
    EXPECT_EQ(count_of(r.out, "No default Angle types"), 18) << r.out;
    EXPECT_EQ(count_of(r.out, "No default Proper Dih. types"), 16) << r.out;
    EXPECT_EQ(count_of(r.out, "\nERROR "), 45) << r.out;
    EXPECT_FALSE(contains(r.out, "WARNING")) << r.out;
}

TEST(GromacsReads, PairsAcrossALinearGroupReachTheRunInput) {
    // Ethynylcyclobutane, mode 4 with the shipped library: the dihedrals through
    // the near-linear C1#C2-C3 are left out, their 1-4 pairs are not.
    if (!have_program("gmx")) GTEST_SKIP() << "gmx (GROMACS) is not installed; topology not checked by grompp";
    Molecule m;
    m.w->copy_test_file("topology/ethynylcyclobutane.mol2", "e.mol2");
    write_types(*m.w, ethynylcyclobutane_gaff);
    std::vector<std::string> a{"2", "x.gro"};
    add(a, typed("1", {"4", "e4.top", "e4.itp", "0"}));
    prepare(m, "e.mol2", a);
    ASSERT_TRUE(ready({&m}));
    Shell g = grompp(m, "e4");
    ASSERT_EQ(g.status, 0) << g.out;
    EXPECT_FALSE(contains(g.out, "WARNING")) << g.out;
    Shell d = run_in(m.w->path(), "gmx -quiet dump -s e4.tpr");
    ASSERT_EQ(d.status, 0) << d.out;
    const std::map<std::string, int> in_tpr = tpr_counts(d.out), from_itp = itp_counts(m.w->read("e4.itp"));
    EXPECT_EQ(in_tpr, from_itp) << "tpr " << show(in_tpr) << "\nitp " << show(from_itp);
    // 24 pairs of the written dihedrals and (1,4), (1,6), (1,8), (3,7); gmx dump counts atoms from 0
    ASSERT_TRUE(in_tpr.count("LJ14"));
    EXPECT_EQ(in_tpr.at("LJ14"), 28);
    for (const char* ends : {"   0   3", "   0   5", "   0   7", "   2   6"}) {
        bool found = false;
        for (const auto& l : lines_of(d.out))
            if (contains(l, "(LJ14)") && l.size() >= 8 && l.compare(l.size() - 8, 8, ends) == 0) found = true;
        EXPECT_TRUE(found) << "LJ14" << ends;
    }
}

// Names that hold "[", "#" or a quote where no line begins with them are one
// word to grompp, and reach the run input as written.
TEST(GromacsReads, NamesWithSignsNotAtTheStartOfALine) {
    if (!have_program("gmx")) GTEST_SKIP() << "gmx (GROMACS) is not installed; topology not checked by grompp";
    Molecule m;
    m.w->copy_test_file("structure/water_oddnames.mol2", "w#1.mol2");
    write_types(*m.w, {"ow", "hw", "hw"});
    std::vector<std::string> a{"2", "x.gro"};
    add(a, typed("1", {"4", "w.top", "w.itp", "0"}));
    prepare(m, "w#1.mol2", a);
    ASSERT_TRUE(ready({&m}));
    Shell g = grompp(m, "w");
    ASSERT_EQ(g.status, 0) << g.out;
    EXPECT_FALSE(contains(g.out, "WARNING")) << g.out;
    Shell d = run_in(m.w->path(), "gmx -quiet dump -s w.tpr");
    ASSERT_EQ(d.status, 0) << d.out;
    for (const char* name : {"name=\"O[1]\"", "name=\"H#1\"", "name=\"H'2\"", "name=\"w#1\""})
        EXPECT_TRUE(contains(d.out, name)) << name << "\n" << d.out.substr(0, 3000);
}

bool started(const Shell& r) { return contains(r.out, "Steepest Descents:"); }

std::string mdrun_cmd(const std::string& gmx, const std::string& stem) {
    return gmx + " -quiet mdrun -s " + stem + ".tpr -deffnm em_" + stem + " -nt 1";
}

TEST(GromacsReads, EnergyMinimisationRuns) {
    if (!have_program("gmx")) GTEST_SKIP() << "gmx (GROMACS) is not installed; no minimisation run";
    auto ms = both();
    ASSERT_TRUE(ready(ms));
    // Terms whose reference values are the written geometry itself: near zero
    // at the first step (the .gro keeps 0.001 nm), far from it if a unit or a
    // sign were wrong.
    struct Case {
        const Molecule* m;
        std::string stem;
        std::vector<std::string> at_rest;
    };
    const std::vector<Case> cases = {
        {ms[0], "m2", {"Bond", "Angle", "Improper Dih."}},   // all from the Hessian, harmonic dihedrals
        {ms[0], "m3", {}},                                   // library with impropers
        {ms[1], "b7", {"Bond", "Angle", "Bond-Cross"}},      // DRIH bonds, angles and cross terms
    };
    std::string gmx = "gmx";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem + " in " + c.m->w->path());
        const std::string& dir = c.m->w->path();
        Shell g = grompp(*c.m, c.stem);
        ASSERT_EQ(g.status, 0) << g.out;
        Shell r = run_in(dir, mdrun_cmd(gmx, c.stem));
        if (!started(r) && gmx == "gmx") {
            // This processor may lack what the packaged mdrun needs (rdtscp): emulate one that has it.
            const std::string native = r.out;
            if (!have_program("qemu-x86_64"))
                GTEST_SKIP() << "gmx mdrun does not start here and qemu-x86_64 is absent:\n" << native;
            gmx = "qemu-x86_64 -cpu max " + run_in(dir, "command -v gmx").out;
            gmx.erase(gmx.find_last_not_of("\n") + 1);
            r = run_in(dir, mdrun_cmd(gmx, c.stem));
            if (!started(r))
                GTEST_SKIP() << "gmx mdrun starts neither natively nor under qemu:\n" << native << "\n" << r.out;
        }
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(contains(r.out, "writing lowest energy coordinates.")) << r.out;
        EXPECT_TRUE(c.m->w->exists("em_" + c.stem + ".gro"));
        ASSERT_TRUE(c.m->w->exists("em_" + c.stem + ".edr"));
        const double epot = final_potential(r.out);
        EXPECT_TRUE(std::isfinite(epot)) << r.out;
        // the energy file holds the same final potential
        Shell e = run_in(dir, "echo Potential | " + gmx + " -quiet energy -f em_" + c.stem + ".edr -o em_" + c.stem +
                                  ".xvg");
        ASSERT_EQ(e.status, 0) << e.out;
        std::string last;
        for (const auto& l : lines_of(c.m->w->read("em_" + c.stem + ".xvg")))
            if (!l.empty() && l[0] != '#' && l[0] != '@') last = l;
        double t = 0, from_edr = std::numeric_limits<double>::quiet_NaN();
        std::istringstream(last) >> t >> from_edr;
        EXPECT_TRUE(std::isfinite(from_edr)) << last;
        EXPECT_NEAR(from_edr, epot, 1e-4 * (1 + std::abs(epot)));
        auto e0 = first_energies(c.m->w->read("em_" + c.stem + ".log"));
        for (const auto& term : c.at_rest) {
            ASSERT_TRUE(e0.count(term)) << term << " not in the first energies of em_" << c.stem << ".log";
            EXPECT_LT(std::abs(e0[term]), 5.0) << term << " at the first step, kJ/mol";
        }
    }
}

}  // namespace
}  // namespace varnok::test
