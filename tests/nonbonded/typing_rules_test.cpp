/*
 * Tests apply_typing_rules on a hand-built six-atom probe, on two- and three-atom variants and on
 * shipped structures. Each case installs a molecule and writes assign_AT.dat in the working
 * directory. It then calls apply_typing_rules and checks the resulting atom types, charges,
 * printed output or thrown error. A table of cases shows which probe atoms each condition line
 * selects. Further tests cover greedy neighbour matching, the count of changed types, the optional
 * header charge, and the errors for bad lines, bad numbers, a missing file and charges the
 * topology field cannot hold.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.hpp"
#include "nonbonded/typing_rules.hpp"
#include "tests/nonbonded/atomtype_support.hpp"

namespace varnok::test {
namespace {

// A made-up molecule whose geometry makes every condition easy to follow:
//   1 C (0,0,0)     neighbours 2 (aromatic code -1), 3, 4
//   2 C (1.5,0,0)   neighbours 1, 5
//   3 H (0,1.2,0)   1.2 A from atom 1; angle 2-1-3 is 90 degrees
//   4 Cl (-1,-1,0)  angles 2-1-4 and 3-1-4 are 135 degrees
//   5 H (2,1,0)     angle 1-2-5 is 116.57 degrees
//   6 H (0,0,1.1)   1.1 A from atom 1 but not bonded
HandMolecule probe() {
    HandMolecule m;
    // Each atom is {element number, x, y, z} in Angstrom; atom 6 lies 1.1 A from atom 1 without a
    // bond, so a dist condition can tell bonded hydrogens from nearby ones.
    m.atoms = {{6, 0, 0, 0}, {6, 1.5, 0, 0}, {1, 0, 1.2, 0}, {17, -1, -1, 0}, {1, 2, 1, 0}, {1, 0, 0, 1.1}};
    // Each bond is {atom, atom, code}; only 1-2 carries the aromatic code -1, and atom 6 has no
    // bond.
    m.bonds = {{1, 2, -1}, {1, 3, 1}, {1, 4, 1}, {2, 5, 1}};
    return m;
}

class TypingRulesTest : public AtomtypeTest {
protected:
    // Applies the rules to the probe molecule (all types "?") and returns the types.
    std::vector<std::string> run(const std::string& rules) {
        // The probe is reinstalled before every rule set, so types written by the previous case
        // never carry over.
        probe().install();
        dir_.write("assign_AT.dat", rules);
        apply_typing_rules();
        return types();
    }
};

struct Case {
    const char* what;
    const char* rules;
    // One expected type per probe atom, in atom order 1 to 6.
    std::vector<std::string> expect;
};

// Element symbols match in any case, but bond symbols match only as written. Bond code -2 accepts
// any code. In the dist 1.05-1.15 H case only atom 2 is typed, because its hydrogen lies at
// sqrt(0.5^2+1^2) = 1.118 A. In the angt 0-180 C H case atom 4 is typed through 4-1-3. Atom 3
// fails there, because the only H on atom 1 is atom 3 itself.
TEST_F(TypingRulesTest, ConditionsSelectTheExpectedAtoms) {
    const std::string q = "?";
    // A blank line or the next header ends a block, and stray lines between blocks are skipped. A
    // huge repeat count makes its block match nothing but leaves later blocks working.
    const std::vector<Case> cases = {
        {"header at end of file: no conditions", "$x", {"x", "x", "x", "x", "x", "x"}},
        {"header then blank line", "$x\n\n", {"x", "x", "x", "x", "x", "x"}},
        {"nbond 3 rejects 2 and 1 neighbours", "$x\nnbond 3\n", {"x", q, q, q, q, q}},
        {"element written lower case", "$x\nelement cl\n", {q, q, q, "x", q, q}},
        {"element written upper case", "$x\nelement CL\n", {q, q, q, "x", q, q}},
        {"bond symbol CL matches nothing", "$x\nbond -2 CL\n", {q, q, q, q, q, q}},
        {"bond symbol Cl", "$x\nbond -2 Cl\n", {"x", q, q, q, q, q}},
        {"each group needs its own neighbour", "$x\nbond -2 C  -2 C\n", {q, q, q, q, q, q}},
        {"any code", "$x\nbond -2 C\n", {"x", "x", "x", "x", "x", q}},
        {"third item ignored", "$x\nbond -2 C  1\n", {"x", "x", "x", "x", "x", q}},
        {"code -1 needs the aromatic bond", "$x\nbond -1 C\n", {"x", "x", q, q, q, q}},
        {"code 1 is not aromatic", "$x\nbond 1 C\n", {q, q, "x", "x", "x", q}},
        {"dist bound inclusive", "$x\ndist 1.0-1.2 H\n", {"x", "x", q, q, q, q}},
        {"dist looks at bonded neighbours only", "$x\ndist 1.05-1.15 H\n", {q, "x", q, q, q, q}},
        {"angc either order C H", "$x\nangc 85-95 C H\n", {"x", q, q, q, q, q}},
        {"angc either order H C", "$x\nangc 85-95 H C\n", {"x", q, q, q, q, q}},
        {"angc out of range", "$x\nangc 120-130 H C\n", {q, q, q, q, q, q}},
        {"angc needs two neighbours", "$x\nangc 0-180 C H\n", {"x", "x", q, q, q, q}},
        {"angt ordered symbols", "$x\nangt 85-95 C C\n", {q, q, "x", q, q, q}},
        {"angt never uses the atom as K", "$x\nangt 0-180 C H\n", {"x", "x", q, "x", q, q}},
        {"ang without c or t tests nothing", "$x\nangle 0-1 X X\n", {"x", "x", "x", "x", "x", "x"}},
        {"conditions combine", "$x\nelement H\nbond 1 C\ndist 1.1-1.3 C\n", {q, q, "x", q, "x", q}},
        {"later rule overwrites", "$a\nelement C\n\n$b\nnbond 3\n", {"b", "a", q, q, q, q}},
        {"block ended by the next header", "$a\nelement H\n$b\nelement Cl\n", {q, q, "a", "b", "a", "a"}},
        {"comments and other lines between blocks", "; note $ here\nplain text\n$a\nelement Cl\n\n; c\n$b\nnbond 2\n",
         {q, "b", q, "a", q, q}},
        {"type cut to 10 characters", "$abcdefghijkl\nelement Cl\n", {q, q, q, "abcdefghij", q, q}},
        {"no header types nothing", "; only a comment\n", {q, q, q, q, q, q}},
        // A repeat count asks for more groups than any atom has neighbours or pairs for.
        {"repeated bond groups", "$x\nbond 2147483647*1\n\n$y\nelement Cl\n", {q, q, q, "y", q, q}},
        {"repeated dist groups", "$x\ndist 2147483647*0-9\n", {q, q, q, q, q, q}},
        {"repeated angc groups", "$x\nangc 2147483647*0-180\n", {q, q, q, q, q, q}},
        {"repeated angt groups", "$x\nangt 2147483647*0-180\n", {q, q, q, q, q, q}},
        // Counts near 2^63 ask for as many groups.
        {"bond groups near 2^63", "$x\nbond 9223372036854775807*1\n\n$y\nelement Cl\n", {q, q, q, "y", q, q}},
        {"bond groups after one near 2^63", "$x\nbond -2 C 9223372036854775807*-2\n", {q, q, q, q, q, q}},
        {"dist groups near 2^63", "$x\ndist 9223372036854775807*0-9\n", {q, q, q, q, q, q}},
        {"angc groups near 2^63", "$x\nangc 9223372036854775807*0-180\n", {q, q, q, q, q, q}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.rules), c.expect);
    }
}

// Each group takes the first unused neighbour that fits and never reconsiders the choice.
TEST_F(TypingRulesTest, GreedyMatchingNeverBacktracks) {
    // A carbon with hydrogens at 1.0 and 1.2 Angstrom, in that neighbour order.
    HandMolecule m;
    m.atoms = {{6, 0, 0, 0}, {1, 1.0, 0, 0}, {1, 0, 1.2, 0}};
    m.bonds = {{1, 2, 1}, {1, 3, 1}};
    auto carbon = [&](const std::string& rules) {
        m.install();
        dir_.write("assign_AT.dat", "$x\nelement C\n" + rules);
        apply_typing_rules();
        return st().a[1].atmtype;
    };
    // The wide group takes the 1.0 A hydrogen that the narrow one needed.
    EXPECT_EQ(carbon("dist 0.9-1.3 H  0.9-1.1 H\n"), "?");
    EXPECT_EQ(carbon("dist 0.9-1.1 H  0.9-1.3 H\n"), "x");
    // Separate lines do not share used neighbours.
    EXPECT_EQ(carbon("dist 0.9-1.1 H\ndist 0.9-1.1 H\n"), "x");
}

TEST_F(TypingRulesTest, CountLineCountsFinalDifferencesOnly) {
    probe().install();
    for (AtomRec& a : st().a) a.atmtype = "x";
    dir_.write("assign_AT.dat", "$c3\nelement C\n\n$c2\nelement C\n\n$x\nelement H\n");
    // c3 is overwritten by c2 before counting, and the H and Cl atoms stay x, so only carbons 1
    // and 2 count as changed.
    EXPECT_EQ(apply_typing_rules(), 2);
    EXPECT_TRUE(has_line(output(), " Atom types of     2 atoms are newly determined"));
    EXPECT_EQ(types(), (std::vector<std::string>{"c2", "c2", "x", "x", "x", "x"}));
    EXPECT_TRUE(st().a2.empty());
}

TEST_F(TypingRulesTest, HeaderChargeIsOptional) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"$x -0.1", -0.1}, {"$x", 0.5}, {"$x abc", 0.5}, {"$x -999.0", 0.5}, {"$x,0.25", 0.25}};
    for (const auto& [header, charge] : cases) {
        SCOPED_TRACE(header);
        probe().install();
        for (AtomRec& a : st().a) a.charge = 0.5;
        dir_.write("assign_AT.dat", header + "\nelement Cl\n");
        apply_typing_rules();
        // Atom 4 is the only chlorine; atom 1 does not match and keeps its preset 0.5.
        EXPECT_DOUBLE_EQ(st().a[4].charge, charge);
        EXPECT_DOUBLE_EQ(st().a[1].charge, 0.5);
        EXPECT_EQ(st().a[4].atmtype, "x");
    }
}

TEST_F(TypingRulesTest, UnrecognisedLineIsAFatalStop) {
    probe().install();
    // A comment placed directly after a condition line, with no blank line before it, still counts
    // as part of the block.
    dir_.write("assign_AT.dat", "$a\nelement C\n; a comment inside the block   \n");
    // Supplies the empty reply to the ENTER prompt printed before the stop.
    answers({""});
    EXPECT_THROW(apply_typing_rules(), FatalStop);
    // The trailing blanks of the offending line are trimmed in the message.
    EXPECT_TRUE(has_line(output(), " Error: Unable to recognize this line: ; a comment inside the block"));
    EXPECT_TRUE(has_line(output(), " Press ENTER button to exit program"));
}

TEST_F(TypingRulesTest, MalformedNumbersAndMissingFileAreInputErrors) {
    const char* bad[] = {
        "$a\nnbond x\n",          // count not an integer
        "$a\nnbond\n",            // count missing
        "$a\nelement\n",          // symbol missing
        "$a\nbond  C -2\n",       // code not an integer
        "$a\ndist 1.2 H\n",       // range without "-"
        "$a\ndist -1.2 H\n",      // nothing before "-"
        "$a\nangc 90- H H\n",     // nothing after "-"
        "$a\nangc 9x-100 H H\n",  // lower bound not a number
        "$ c3\nelement C\n",      // nothing after "$"
    };
    for (const char* rules : bad) {
        SCOPED_TRACE(rules);
        EXPECT_THROW(run(rules), InputError);
    }
    // A repeat count near 2^63 of a symbol where a bond code is due.
    try {
        run("$c3\nbond 1 C 9223372036854775807*H\n");
        ADD_FAILURE() << "no input error";
    } catch (const InputError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("bad integer \"H\""), std::string::npos) << msg;
        EXPECT_NE(msg.find("assign_AT.dat, line 2"), std::string::npos) << msg;
    }
    // run() rewrote the file, so it is removed and apply_typing_rules is called directly to read a
    // file that is absent.
    std::filesystem::remove("assign_AT.dat");
    EXPECT_THROW(apply_typing_rules(), InputError);
}

// A charge that [ atoms ] cannot carry ends the run naming the header line.
TEST_F(TypingRulesTest, HeaderChargesThatTheTopologyCannotCarryAreInputErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"$c3 Inf", "a number that is not finite (Infinity)"},
        {"$c3 -Infinity", "a number that is not finite (-Infinity)"},
        {"$c3 NaN", "a number that is not finite (NaN)"},
        {"$c3 1e999", "a number too large for a double (1e999)"},
        {"$c3 1d400", "a number too large for a double (1d400)"},
        {"$c3 -1e999", "a number too large for a double (-1e999)"},
        {"$c3 1e308", "is written as \"***********\" in (f11.8)"},
        {"$c3 100", "cannot hold (100 "},
        {"$c3 -10", "cannot hold (-10 "},
    };
    for (const auto& [header, fault] : cases) {
        SCOPED_TRACE(header);
        try {
            run(std::string("; rules\n") + header + "\nelement C\n");
            ADD_FAILURE() << "no input error";
        } catch (const InputError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(fault), std::string::npos) << msg;
            EXPECT_NE(msg.find("in the charge of the typing rule (file assign_AT.dat, line 2)"), std::string::npos)
                << msg;
        }
    }
    // The widest charges the field holds.
    run("$x 99.99999999\nelement Cl\n\n$y -9.99999999\nelement H\n");
    EXPECT_DOUBLE_EQ(st().a[4].charge, 99.99999999);
    EXPECT_DOUBLE_EQ(st().a[3].charge, -9.99999999);
}

// The shipped example rules on real structures.
TEST_F(TypingRulesTest, ShippedRulesTypeEthanolWaterAndBenzene) {
    copy_and_load("atomtypes/ethanol.mol2");
    // Types are preset to "?" so that every atom must be assigned by the shipped rules.
    for (AtomRec& a : st().a) a.atmtype = "?";
    apply_typing_rules();
    EXPECT_EQ(types(), (std::vector<std::string>{"c3", "c3", "oh", "hc", "hc", "hc", "hc", "hc", "ho"}));

    reset_state();
    for (auto& r : st().covr) r /= units::b2a;
    copy_and_load("atomtypes/water.mol2");
    apply_typing_rules();
    EXPECT_EQ(types(), (std::vector<std::string>{"ow", "hw", "hw"}));
    // The water rules give oxygen and hydrogens their header charges along with their types.
    EXPECT_DOUBLE_EQ(st().a[1].charge, -0.834);
    EXPECT_DOUBLE_EQ(st().a[2].charge, 0.417);

    reset_state();
    for (auto& r : st().covr) r /= units::b2a;
    copy_and_load("atomtypes/benzene.mol2");
    apply_typing_rules();
    // Benzene lists its six carbons before its six hydrogens.
    std::vector<std::string> expect(6, "ca");
    expect.insert(expect.end(), 6, "ha");
    EXPECT_EQ(types(), expect);

    // Bonds found from distances all have code 1: no aromatic carbon, the
    // hydroxyl rules still hold.
    reset_state();
    for (auto& r : st().covr) r /= units::b2a;
    copy_and_load("atomtypes/ethanol.pdb");
    apply_typing_rules();
    EXPECT_EQ(types(), (std::vector<std::string>{"c3", "c3", "oh", "hc", "hc", "hc", "hc", "hc", "ho"}));
}

}  // namespace
}  // namespace varnok::test
