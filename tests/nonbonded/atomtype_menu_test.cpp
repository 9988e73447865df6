/*
 * Drives assign_atomtype_lj, the interactive atom-type and LJ menu, on ethanol or on hand-built
 * molecules through the AtomtypeTest fixture. answers() queues the input lines, the menu runs
 * until it returns, and then output(), types() and st() are checked. The tests cover the count and
 * listing lines, UFF and GAFF assignment by options 1 and 5, manual typing by option 6, export and
 * import with -1 and -2, and InputError when input runs out or data files are missing. Each call
 * starts with every atom untyped, so no state is carried from one run into the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "nonbonded/atomtype_menu.hpp"
#include "nonbonded/lj_param.hpp"
#include "nonbonded/register.hpp"
#include "tests/nonbonded/atomtype_support.hpp"

namespace varnok::test {
namespace {

// This is the first line of the menu, so counting it counts how many times the menu was shown.
const std::string menu_first = " -2 Load all atom types from a file";
const std::string finish_line = " 0 Finish and go to next step!!!";

class AtomtypeMenuTest : public AtomtypeTest {
protected:
    void SetUp() override {
        AtomtypeTest::SetUp();
        // The nine ethanol atoms are C, C, O and then six H, as the GAFF types c3, c3, oh, hc...
        // in EachCallStartsUntyped show.
        copy_and_load("atomtypes/ethanol.mol2");
    }
    // Runs the menu with the answers; it must return on its own.
    void run(const std::vector<std::string>& a) {
        answers(a);
        assign_atomtype_lj();
    }
    // The lines written after the first occurrence of a line.
    std::vector<std::string> lines_after(const std::string& line) const {
        auto all = lines_of(output());
        for (std::size_t k = 0; k < all.size(); ++k)
            if (all[k] == line) return std::vector<std::string>(all.begin() + long(k) + 1, all.end());
        return {};
    }
};

TEST_F(AtomtypeMenuTest, AnsweringZeroUntypedFailsThenUffTypesFinish) {
    // Answering 0 while all atoms are untyped tries the LJ lookup with type "?" and fails. The
    // empty answer passes the ENTER pause, 1 assigns UFF types and the final 0 finishes.
    run({"0", "", "1", "0"});
    const std::string out = output();
    auto all = lines_of(out);
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all[0], "");
    EXPECT_EQ(all[1].rfind(" Now please use the options in this interface to assign atom types.", 0), 0u);
    EXPECT_EQ(all[2], "");
    EXPECT_EQ(all[3], "     9 atoms do not have atom type currently");
    // No listing before the first menu, and no "0" line while atoms are untyped.
    EXPECT_GT(out.find(" Current atom types and meaning:"), out.find(" Atom types of     9 atoms are newly determined"));
    // The finish line is printed only once, after option 1 has typed every atom.
    EXPECT_EQ(count_lines(out, finish_line), 1);
    EXPECT_TRUE(has_line(out, " Error: Unable to find LJ parameter for atom     1C  with type ?         !"));
    // After the failed step the menu follows at once.
    auto after = lines_after(" Press ENTER button to continue");
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], "");
    EXPECT_EQ(after[1], menu_first);

    EXPECT_TRUE(has_line(out, " Atom types of     9 atoms are newly determined"));
    EXPECT_TRUE(has_line(out, "     1C : UF_C       UFF: element C (parameters of type C_3)"));
    EXPECT_TRUE(has_line(out, "     3O : UF_O       UFF: element O (parameters of type O_3)"));
    EXPECT_TRUE(has_line(out, " All atom types have been successfully assigned. Now you can use option 0 to enter to next step"));
    EXPECT_TRUE(has_line(out, " Well, LJ parameters of all atoms can be found in LJ_param.dat. Now we go to next stage"));
    double eps = 0, sigma = 0;
    // The expected pair goes through lj_convert itself, so the check follows whatever units
    // lj_convert produces.
    lj_convert(0.105, 3.851, eps, sigma);
    EXPECT_NEAR(st().a[1].sigma, sigma, 1e-12);
    EXPECT_NEAR(st().a[1].epsilon, eps, 1e-12);
}

TEST_F(AtomtypeMenuTest, EachCallStartsUntyped) {
    // The preset c3 types are ignored on entry: all nine atoms are reported untyped, and option 5
    // then gives the GAFF types.
    for (AtomRec& a : st().a) a.atmtype = "c3";
    run({"5", "0"});
    EXPECT_EQ(types(), (std::vector<std::string>{"c3", "c3", "oh", "hc", "hc", "hc", "hc", "hc", "ho"}));
    EXPECT_TRUE(has_line(output(), "     9 atoms do not have atom type currently"));
    EXPECT_TRUE(has_line(output(), "     1C : c3         GAFF: Sp3 C"));
    EXPECT_TRUE(has_line(output(), " Atom types of     9 atoms are newly determined"));
}

TEST_F(AtomtypeMenuTest, UnknownAnswersChangeNothing) {
    run({"8", "10", "-3", "1", "0"});
    // 8, 10 and -3 are unknown answers. The menu shows once at the start, after each of the three
    // and after 1, 5 times in all. The untyped count line appears 4 times because after 1 every
    // atom has a type.
    EXPECT_EQ(count_lines(output(), menu_first), 5);
    EXPECT_EQ(count_lines(output(), "     9 atoms do not have atom type currently"), 4);
}

TEST_F(AtomtypeMenuTest, ShowListsAndGoesToTheMenu) {
    run({"1", "9", "0"});
    // After the answer 9: heading, nine atoms, then the menu straight away.
    const std::string out = output();
    std::size_t show = out.rfind(" Current atom types and meaning:");
    ASSERT_NE(show, std::string::npos);
    auto tail = lines_of(out.substr(show));
    ASSERT_GE(tail.size(), 12u);
    EXPECT_EQ(tail[9], "     9H : UF_H       UFF: element H (parameters of type H_)");
    EXPECT_EQ(tail[10], "");
    EXPECT_EQ(tail[11], menu_first);
}

TEST_F(AtomtypeMenuTest, UffNamesAndTheCountOfNewTypes) {
    HandMolecule m;
    // Entries are {element, x, y, z}; element 0 is shown as Bq with meaning "Unknown".
    m.atoms = {{0, 0, 0, 0}, {1, 1, 0, 0}, {17, 2, 0, 0}};
    m.install();
    // The second 1 finds no untyped atom, hence the count of 0. Option 6 then sets atom 1 to c3
    // over its UF_Bq.
    run({"1", "1", "6", "1", "c3", "0"});
    const std::string out = output();
    EXPECT_TRUE(has_line(out, "     1Bq: UF_Bq      Unknown"));
    EXPECT_TRUE(has_line(out, "     3Cl: UF_Cl      UFF: element Cl (parameters of type Cl)"));
    EXPECT_TRUE(has_line(out, " Atom types of     3 atoms are newly determined"));
    EXPECT_TRUE(has_line(out, " Atom types of     0 atoms are newly determined"));
    EXPECT_EQ(types(), (std::vector<std::string>{"c3", "UF_H", "UF_Cl"}));
}

TEST_F(AtomtypeMenuTest, ManualSelectionByIndexElementOrAll) {
    struct Case {
        std::string line;
        std::string selected;   // the selection line, empty when none is written
        std::vector<int> atoms;
        std::string warning;
    };
    // The cases show the selection rules: an element symbol selects its atoms, mixed symbol lists
    // and a leading space select none, and a blank line selects all without a selection line.
    // Indices outside 1..9 are skipped with a warning, and a range of more than 10000000 atoms is
    // ignored entirely.
    const std::vector<Case> cases = {
        {"2,3", "     2 atoms are selected", {2, 3}, ""},
        {"C", "     2 atoms are selected", {1, 2}, ""},
        {"fe", "     0 atoms are selected", {}, ""},
        {"C,H", "     0 atoms are selected", {}, ""},
        {" 1", "     0 atoms are selected", {}, ""},
        {"", "", {1, 2, 3, 4, 5, 6, 7, 8, 9}, ""},
        {"1,99,0", "     1 atoms are selected", {1}, " Warning: 2 index(es) outside 1 to 9 skipped: 99,0"},
        {"1-2000000000", "     0 atoms are selected", {},
         " Warning: The index list selects more than 10000000 atoms and is ignored, the system has 9 atoms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.line + "\"");
        // Each case checks only its own output. Types do not carry over because every run starts
        // untyped.
        clear_output();
        // After ca is set on the selection, 1 gives the other atoms UF_ types, so only the
        // selected atoms may hold ca.
        run({"6", c.line, "ca", "1", "0"});
        const std::string out = output();
        EXPECT_TRUE(has_line(out, " Input the atom type you want to set, e.g. ca"));
        if (c.selected.empty()) {
            EXPECT_EQ(out.find("atoms are selected"), std::string::npos);
        } else {
            EXPECT_TRUE(has_line(out, c.selected));
        }
        if (!c.warning.empty()) {
            EXPECT_TRUE(has_line(out, c.warning));
        }
        for (int i = 1; i <= 9; ++i) {
            bool sel = std::find(c.atoms.begin(), c.atoms.end(), i) != c.atoms.end();
            EXPECT_EQ(st().a[i].atmtype == "ca", sel) << "atom " << i;
        }
    }
}

TEST_F(AtomtypeMenuTest, ManualTypeIsCutAndBlankAnswersAreAskedAgain) {
    // Blank and "," type answers are refused and asked again. "abcdefghijklmn more" keeps only its
    // first word cut to 10 characters, and 9 shows it before option 6 resets atom 1 to c3.
    run({"6", "1", "", ",", "abcdefghijklmn more", "9", "6", "1", "c3", "1", "0"});
    EXPECT_TRUE(has_line(output(), " Error: Unable to recognize your input"));
    EXPECT_TRUE(has_line(output(), "     1C : abcdefghij Unknown"));
    EXPECT_EQ(st().a[1].atmtype, "c3");
}

TEST_F(AtomtypeMenuTest, ExportThenImportRestoresEveryType) {
    run({"6", "1-3", "ca", "1", "-1", "", "7", "-2", "missing.txt", "", "0"});
    // Each type is written on its own line, left-aligned and padded to 10 characters.
    EXPECT_EQ(dir_.read("atomtype.txt"),
              "ca        \nca        \nca        \nUF_H      \nUF_H      \nUF_H      \nUF_H      \nUF_H      \nUF_H      \n");
    EXPECT_TRUE(has_line(output(), " Exporting finished!"));
    EXPECT_TRUE(has_line(output(), " Cannot find the file, input again!"));
    EXPECT_TRUE(has_line(output(), "     1C : ca         GAFF: Sp2 C in pure aromatic systems"));
    EXPECT_EQ(types(), (std::vector<std::string>{"ca", "ca", "ca", "UF_H", "UF_H", "UF_H", "UF_H", "UF_H", "UF_H"}));
}

TEST_F(AtomtypeMenuTest, ExportAndImportReturnOnQ) {
    run({"-1", "q", "-2", "q", "1", "0"});
    EXPECT_FALSE(dir_.exists("atomtype.txt"));
    // Four menus: at the start, after each q and after 1. The q at the export prompt writes no
    // file.
    EXPECT_EQ(count_lines(output(), menu_first), 4);
}

TEST_F(AtomtypeMenuTest, ImportStopsAtTheFirstAtomWithoutType) {
    // In the first file the blank line is passed over and the indented c3 with trailing words
    // types atom 2, so the file runs out at atom 3. In the second file the "," stops the import at
    // atom 3. Atoms 1 and 2 keep c3, and option 1 then types the rest with UFF.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"c3\n\n   c3 rest of line ignored\n", " Error: Unable to load atom type for atom     3"},
        {"c3\nc3\n,\nc3\n", " Error: Unable to load atom type for atom     3"},
    };
    for (const auto& [text, message] : files) {
        clear_output();
        dir_.write("types.txt", text);
        run({"-2", "types.txt", "", "1", "0"});
        EXPECT_TRUE(has_line(output(), message));
        EXPECT_TRUE(has_line(output(), " Press ENTER button to return"));
        EXPECT_EQ(types(), (std::vector<std::string>{"c3", "c3", "UF_O", "UF_H", "UF_H", "UF_H", "UF_H", "UF_H", "UF_H"}));
    }
}

TEST_F(AtomtypeMenuTest, ExportToAPathThatCannotBeCreatedReturnsToTheMenu) {
    run({"1", "-1", "no/such/folder/types.txt", "", "0"});
    // The message carries the system error text, and the menu returns with the UFF types from
    // option 1 unchanged.
    EXPECT_TRUE(has_line(output(), " Error: Unable to create file no/such/folder/types.txt: No such file or directory"));
    EXPECT_TRUE(has_line(output(), " Press ENTER button to return"));
    EXPECT_EQ(st().a[1].atmtype, "UF_C");
}

TEST_F(AtomtypeMenuTest, LargeSystemsShowTheNoteButOptionNineLists) {
    HandMolecule m;
    for (int i = 0; i < 1001; ++i) m.atoms.push_back({1, double(i), 0, 0});
    m.install();
    run({"1", "9", "0"});
    const std::string note =
        " There are too many atoms (>1000), thus their atom types are not automatically shown. To check their atom "
        "types, please manually use option 9 or option -1 in the last interface";
    // Above 1000 atoms the note replaces the automatic listing each time the menu would show it,
    // yet option 9 still lists atom 1001.
    EXPECT_EQ(count_lines(output(), note), 2);
    EXPECT_EQ(count_lines(output(), "  1001H : UF_H       UFF: element H (parameters of type H_)"), 1);
}

TEST_F(AtomtypeMenuTest, InputErrorsEndTheRun) {
    answers({"x"});
    // A non-numeric answer with no further input throws.
    EXPECT_THROW(assign_atomtype_lj(), InputError);
    // Without LJ_param.dat option 1 throws, and the file is copied back so that the next case
    // fails only for the missing assign_AT.dat when option 5 runs.
    std::filesystem::remove("LJ_param.dat");
    answers({"1"});
    EXPECT_THROW(assign_atomtype_lj(), InputError);
    std::filesystem::copy_file(std::string(VARNOK_DATA_DIR) + "/LJ_param.dat", "LJ_param.dat");
    std::filesystem::remove("assign_AT.dat");
    answers({"5"});
    EXPECT_THROW(assign_atomtype_lj(), InputError);
}

TEST_F(AtomtypeMenuTest, RegisteredAsTheAtomTypeHook) {
    Hooks h;
    register_atomtypes(h);
    // register_atomtypes has to fill the hook, and calling it runs the same menu, so 1 then 0
    // leaves atom 9 as UF_H.
    ASSERT_TRUE(h.assign_atomtype_lj);
    answers({"1", "0"});
    h.assign_atomtype_lj();
    EXPECT_EQ(st().a[9].atmtype, "UF_H");
}

}  // namespace
}  // namespace varnok::test
