/*
 * Checks the menu options that type atoms by running ./atomtype on the loaded .mol2 structure and
 * then continue into the LJ-parameter step. Each test loads a structure through the AtomtypeTest
 * fixture and installs the fake program, whose behaviour is picked by a mode string. It then
 * scripts the console answers and calls assign_atomtype_lj. The checks read the captured output,
 * the atom types in the state, the files left in the folder, and atomtype.args, where the fake
 * records the arguments it was given. The last test calls read_mol_ac directly to fix which MOL.ac
 * lines and columns give a type.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.hpp"
#include "nonbonded/atomtype_menu.hpp"
#include "nonbonded/atomtype_outside.hpp"
#include "tests/nonbonded/atomtype_support.hpp"

namespace varnok::test {
namespace {

// First line of the atom-type menu; counting it tells how many times the menu was printed.
const std::string menu_first = " -2 Load all atom types from a file";
// GAFF types that the fake's default mode gives the nine ethanol atoms, in file order.
const std::vector<std::string> ethanol_gaff = {"c3", "c3", "oh", "hc", "hc", "hc", "hc", "hc", "hc"};
// Printed after a refused option; each refusal then takes one blank answer before the menu
// returns.
const std::string refused_return = " Press ENTER button to return";

class OutsideTypingTest : public AtomtypeTest {
protected:
    // Queues the answers as console input and runs the whole atom-type and LJ procedure until it
    // returns.
    void run(const std::vector<std::string>& a) {
        answers(a);
        assign_atomtype_lj();
    }
    // The fake's recorded arguments, one per line; the file is absent if the program never ran.
    std::vector<std::string> args() const { return lines_of(dir_.read("atomtype.args")); }
};

// Option 2 types the atoms, deletes MOL.ac and ATOMTYPE.INF, then goes into the LJ step. Every
// type has parameters there, so the stage ends and the menu is printed only once.
TEST_F(OutsideTypingTest, OptionTwoTypesThenGoesStraightToTheLjStep) {
    copy_and_load("atomtypes/ethanol.mol2");
    install_fake_atomtype();
    run({"2"});   // no further answer: the menu must not be shown again
    const std::string out = output();
    EXPECT_TRUE(has_line(out, " Running: ./atomtype -i \"ethanol.mol2\" -f mol2 -o MOL.ac -d ATOMTYPE_GFF.DEF -a 1 ..."));
    EXPECT_TRUE(has_line(out, " Deleting ATOMTYPE.INF MOL.ac"));
    EXPECT_TRUE(has_line(out, " GAFF atom types are assigned for      9 atoms"));
    EXPECT_TRUE(has_line(out, " UFF atom types are assigned for      0 atoms"));
    EXPECT_TRUE(has_line(out, "     3O : oh         GAFF: Oxygen in hydroxyl group"));
    EXPECT_TRUE(has_line(out, " Well, LJ parameters of all atoms can be found in LJ_param.dat. Now we go to next stage"));
    EXPECT_EQ(count_lines(out, menu_first), 1);
    // The "no atom type" notice may appear before the run but not after it, so the search starts
    // at " Running:".
    EXPECT_EQ(out.find("atoms do not have atom type currently", out.find(" Running:")), std::string::npos);
    EXPECT_EQ(types(), ethanol_gaff);
    EXPECT_FALSE(dir_.exists("MOL.ac"));
    EXPECT_FALSE(dir_.exists("ATOMTYPE.INF"));
    EXPECT_EQ(args(), (std::vector<std::string>{"-i", "ethanol.mol2", "-f", "mol2", "-o", "MOL.ac", "-d",
                                                 "ATOMTYPE_GFF.DEF", "-a", "1"}));
}

TEST_F(OutsideTypingTest, OptionTwoKeepsHandSetTypesOfRejectedAtoms) {
    copy_and_load("atomtypes/chloromethane.mol2");
    install_fake_atomtype();
    // Option 6 with atom 2 and type cl sets chlorine by hand before option 2; the counts of 4 GAFF
    // and 1 UFF show that the hand-set type survives the rejected DU.
    run({"6", "2", "cl", "2"});   // the fake gives chlorine DU, which GAFF rejects
    EXPECT_TRUE(has_line(output(), " GAFF atom types are assigned for      4 atoms"));
    EXPECT_TRUE(has_line(output(), " UFF atom types are assigned for      1 atoms"));
    EXPECT_EQ(types(), (std::vector<std::string>{"c3", "cl", "hc", "hc", "hc"}));
}

TEST_F(OutsideTypingTest, FailedLjStepAfterOptionTwoShowsTheMenu) {
    copy_and_load("atomtypes/ethanol.mol2");
    install_fake_atomtype();
    // This LJ_param.dat lacks hc, so the LJ step fails at the first hydrogen, atom 4.
    dir_.write("LJ_param.dat", "c3 1.9080 0.1094\noh 1.7210 0.2104\n");
    // After ENTER the menu returns, option 6 sets atoms 4-9 to c3, and 0 leaves.
    run({"2", "", "6", "4-9", "c3", "0"});
    const std::string out = output();
    EXPECT_TRUE(has_line(out, " Error: Unable to find LJ parameter for atom     4H  with type hc        !"));
    // The menu must start on the third line counted from the continue prompt.
    auto all = lines_of(out.substr(out.find(" Press ENTER button to continue")));
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[2], menu_first);
    // c3 on every atom but the oxygen shows that the hand-set types replaced the hydrogens' hc.
    EXPECT_EQ(types(), (std::vector<std::string>{"c3", "c3", "oh", "c3", "c3", "c3", "c3", "c3", "c3"}));
}

// GAFF types come with the program's adjustment of conjugated pairs (-a 1);
// AMBER types without it. The fake program refuses any other command.
TEST_F(OutsideTypingTest, OptionsThreeAndFourUseGaffAndAmberDefinitions) {
    copy_and_load("atomtypes/chloromethane.mol2");
    install_fake_atomtype();
    // Option 4 uses AMBER definitions without -a; chlorine is not newly typed and keeps the UF_Cl
    // it had after loading, so only 4 atoms count.
    run({"4", "1", "0"});
    EXPECT_TRUE(has_line(output(), " Running: ./atomtype -i \"chloromethane.mol2\" -f mol2 -o MOL.ac -d ATOMTYPE_AMBER.DEF ..."));
    EXPECT_TRUE(has_line(output(), " Atom types of     4 atoms are newly determined"));
    EXPECT_EQ(types(), (std::vector<std::string>{"CT", "UF_Cl", "HC", "HC", "HC"}));
    EXPECT_EQ(args(), (std::vector<std::string>{"-i", "chloromethane.mol2", "-f", "mol2", "-o", "MOL.ac", "-d",
                                                 "ATOMTYPE_AMBER.DEF"}));

    // Same folder and state: output is cleared so the checks see only option 3's run, whose GAFF
    // types overwrite the AMBER ones.
    clear_output();
    run({"3", "1", "0"});
    EXPECT_TRUE(has_line(output(), " Running: ./atomtype -i \"chloromethane.mol2\" -f mol2 -o MOL.ac -d "
                                   "ATOMTYPE_GFF.DEF -a 1 ..."));
    EXPECT_EQ(args(), (std::vector<std::string>{"-i", "chloromethane.mol2", "-f", "mol2", "-o", "MOL.ac", "-d",
                                                 "ATOMTYPE_GFF.DEF", "-a", "1"}));
    EXPECT_TRUE(has_line(output(), " Atom types of     4 atoms are newly determined"));
    EXPECT_EQ(types(), (std::vector<std::string>{"c3", "UF_Cl", "hc", "hc", "hc"}));
}

// For a .pdb structure, options 2, 3 and 4 are each refused, a blank answer returns to the menu,
// and no run happens.
TEST_F(OutsideTypingTest, OnlyForMol2Structures) {
    copy_and_load("atomtypes/ethanol.pdb");
    install_fake_atomtype();
    run({"2", "", "3", "", "4", "", "1", "0"});
    EXPECT_EQ(count_lines(output(), " Error: This option can only be used when .mol2 is used as input file!"), 3);
    EXPECT_EQ(count_lines(output(), refused_return), 3);
    EXPECT_EQ(output().find(" Running:"), std::string::npos);
    EXPECT_FALSE(dir_.exists("atomtype.args"));
    // Atom 1 keeps UF_C, the type it had after loading.
    EXPECT_EQ(st().a[1].atmtype, "UF_C");
}

// The structure path reaches the program as one argument, unexpanded.
TEST_F(OutsideTypingTest, PathIsPassedExactlyAsOneArgument) {
    // The name holds spaces, $, backticks, double and single quotes, a backslash and $(...). The
    // echoed command shows it in single quotes, with each ' written as '\''.
    const std::string name = "we $HOME `echo x` \"q\" \\b 'c' $(id).mol2";
    copy_and_load("atomtypes/ethanol.mol2", name);
    install_fake_atomtype();
    run({"3", "0"});
    auto a = args();
    // Option 3 gives ten arguments; a split path would give more.
    ASSERT_EQ(a.size(), 10u);
    EXPECT_EQ(a[1], name);
    EXPECT_TRUE(has_line(output(), " Running: ./atomtype -i 'we $HOME `echo x` \"q\" \\b '\\''c'\\'' $(id).mol2' "
                                   "-f mol2 -o MOL.ac -d ATOMTYPE_GFF.DEF -a 1 ..."));
    EXPECT_EQ(types(), ethanol_gaff);
}

TEST_F(OutsideTypingTest, LongPathIsNotCut) {
    // A 195-character file name must reach the program whole.
    const std::string name = std::string(190, 'p') + ".mol2";
    copy_and_load("atomtypes/ethanol.mol2", name);
    install_fake_atomtype();
    run({"3", "0"});
    EXPECT_EQ(args()[1], name);
    EXPECT_EQ(types(), ethanol_gaff);
}

// A run that leaves no usable MOL.ac changes nothing and returns to the menu.
TEST_F(OutsideTypingTest, FailedRunsAreReportedAndChangeNothing) {
    // One failure setup per case, with the error that option 3 and option 2 must each print once.
    struct Case {
        std::string mode;   // empty: no ./atomtype at all
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", " Error: Unable to find the atomtype program of AmberTools in current folder (./atomtype)!"},
        {"fail", " Error: The atomtype program did not generate MOL.ac, atom types are not changed"},
        {"short", " Error: MOL.ac generated by the atomtype program has fewer lines than the 9 atoms need, atom "
                  "types are not changed"},
    };
    copy_and_load("atomtypes/ethanol.mol2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        clear_output();
        // Removes the previous case's fake, so the empty mode really has no program.
        std::filesystem::remove("atomtype");
        if (!c.mode.empty()) install_fake_atomtype(c.mode);
        // A result left from before must not be taken for the new one.
        std::string stale = "title\ntitle\n";
        // Stale MOL.ac: two title lines and nine lines with zz at column 67, enough lines for all
        // 9 atoms. If it were read, the atom types would change.
        for (int i = 0; i < 9; ++i) stale += std::string(66, ' ') + "zz\n";
        dir_.write("MOL.ac", stale);
        dir_.write("ATOMTYPE.INF", "old\n");
        // Option 3 and option 2 are each refused with a blank answer, so every message appears
        // twice.
        run({"3", "", "2", "", "1", "0"});
        EXPECT_EQ(count_lines(output(), c.message), 2);
        EXPECT_EQ(count_lines(output(), refused_return), 2);
        EXPECT_EQ(output().find(" GAFF atom types are assigned"), std::string::npos);
        // UF_C on atom 1 shows that the stale zz types were never applied.
        EXPECT_EQ(st().a[1].atmtype, "UF_C");
        // Whenever a program ran, the stale MOL.ac and ATOMTYPE.INF are gone even though the run
        // failed.
        if (!c.mode.empty()) {
            EXPECT_FALSE(dir_.exists("MOL.ac"));
            EXPECT_FALSE(dir_.exists("ATOMTYPE.INF"));
        }
    }
}

// In blank mode atom 1 gets no type. It is rejected and keeps UF_C, while the other 8 atoms take
// GAFF types.
TEST_F(OutsideTypingTest, BlankTypeIsRejected) {
    copy_and_load("atomtypes/ethanol.mol2");
    install_fake_atomtype("blank");
    run({"3", "1", "0"});
    EXPECT_TRUE(has_line(output(), " Atom types of     8 atoms are newly determined"));
    EXPECT_EQ(st().a[1].atmtype, "UF_C");
    EXPECT_EQ(st().a[2].atmtype, "c3");
}

TEST_F(OutsideTypingTest, WaitsForASlowProgram) {
    copy_and_load("atomtypes/ethanol.mol2");
    // The slow fake checks that its result is read only after it has finished.
    install_fake_atomtype("slow");
    run({"2"});
    EXPECT_EQ(types(), ethanol_gaff);
}

TEST_F(OutsideTypingTest, MolAcAcceptanceRules) {
    // Puts the given text at column 67, after 66 spaces.
    auto line = [](const std::string& from67) { return std::string(66, ' ') + from67 + "\n"; };
    // After two title lines come nine atom lines and a tenth line, extra.
    dir_.write("t.ac", "t1\nt2\n" + line("c3") + line("CT") + line("   ca  x") + line("") + "short line\n" +
                           line("cDU") + line("abcdefghijklm") + line(",") + line("") + "extra\n");
    std::vector<std::string> t;
    ASSERT_TRUE(read_mol_ac("t.ac", 9, TypeDefs::GAFF, t));
    // Leading blanks are skipped and only the first word counts ("   ca  x" gives ca). Types are
    // cut to 10 characters, short or blank lines give "", and "," gives "". Under GAFF, CT is
    // refused and cDU is kept.
    EXPECT_EQ(t, (std::vector<std::string>{"c3", "", "ca", "", "", "cDU", "abcdefghij", "", ""}));
    ASSERT_TRUE(read_mol_ac("t.ac", 9, TypeDefs::AMBER, t));
    // Under AMBER, CT is kept and cDU is refused; c3 and ca are kept as under GAFF.
    EXPECT_EQ(t, (std::vector<std::string>{"c3", "CT", "ca", "", "", "", "abcdefghij", "", ""}));
    // Ten atoms still find ten lines after the titles (extra is the tenth); eleven do not, so the
    // read fails.
    EXPECT_TRUE(read_mol_ac("t.ac", 10, TypeDefs::GAFF, t));
    EXPECT_FALSE(read_mol_ac("t.ac", 11, TypeDefs::GAFF, t));
}

}  // namespace
}  // namespace varnok::test
