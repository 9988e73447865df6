// EEM and Gasteiger charges through the charge program (a fake that stands in for it).
#include <gtest/gtest.h>

#include <filesystem>

#include "nonbonded/orbisk.hpp"
#include "tests/nonbonded/charge_support.hpp"

namespace varnok::test {
namespace {

namespace fs = std::filesystem;

// The exact console line printed when an EEM run fails, leading blank included;
// FailedRunsChangeNothing finds it by whole-line equality, so any change to the text must be made
// here too.
const char* const eem_failed =
    " Error: Calculation of EEM atomic charges was failed! Perhaps because there are bonding types or elements that not supported by default EEM parameters in Orbisk";
const char* const gasteiger_failed =
    " Error: Calculation of Gasteiger atomic charges was failed! Perhaps because there are elements not supported by Gasteiger method";

// What the fake computes for n atoms.
std::vector<double> eem(int n) {
    std::vector<double> v;
    // Atom i gets 0.01*i - 0.05, so atom 1 gets -0.04, atom 5 gets 0 and atom 9 gets 0.04; the
    // fake's result for ethanol must match this sequence for the listing checks to pass.
    for (int i = 1; i <= n; ++i) v.push_back(0.01 * i - 0.05);
    return v;
}
std::vector<double> gasteiger(int n) {
    std::vector<double> v;
    // Atom i gets 0.1 - 0.02*i, so atom 1 gets 0.08 and atom 9 gets -0.08; the signs run opposite
    // to eem(), so a listing shows which method produced it.
    for (int i = 1; i <= n; ++i) v.push_back(0.1 - 0.02 * i);
    return v;
}

void expect_charges(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    // The size check is an ASSERT so the loop below never indexes past the end of got; the 1e-10
    // tolerance fits the ten decimals that listings print.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-10) << what << ", atom " << k + 1;
}

// Both the .mol2 and .pdb copies are placed in the folder so one setup serves the EEM and the
// Gasteiger-from-.pdb tests; Orbisk_cmd is the fake's absolute path, quoted.
Workdir ethanol_dir() {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    w.copy_test_file("charges/ethanol.pdb");
    w.set_ini("Orbisk_cmd", quoted(fake_orbisk()));
    return w;
}

TEST(Orbisk, EemRunsTheProgramAndCleansUp) {
    Workdir w = ethanol_dir();
    auto r = w.run(charge_menu_run("ethanol.mol2", {"1"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // The echoed command must feed the answer script from Orbisk_input.txt, pass the structure as
    // one double-quoted argument and discard the program's output.
    EXPECT_TRUE(has_line(r.out, " Running: " + fake_orbisk() + " \"ethanol.mol2\" < Orbisk_input.txt > /dev/null 2>&1"))
        << r.out;
    EXPECT_TRUE(has_line(r.out, " Calculation is successful. Current atomic charges:"));
    expect_charges(last_listing(r.out), eem(9), "EEM");
    // After a good run, both the answer script and the ethanol.chg result file have been deleted.
    EXPECT_FALSE(w.exists("Orbisk_input.txt"));
    EXPECT_FALSE(w.exists("ethanol.chg"));
    // Orbisk_args.txt holds the arguments the fake received, one per line.
    EXPECT_EQ(lines_of(w.read("Orbisk_args.txt")), (std::vector<std::string>{"1", "ethanol.mol2"}));
}

TEST(Orbisk, AnswerScripts) {
    // The fake accepts only the exact scripts; a failed run keeps the script.
    Workdir w = ethanol_dir();
    // ORBISK_MODE=fail makes the run fail, which leaves the script on disk so it can be compared
    // byte for byte; each integer is right-aligned in a 12-column field.
    auto r = w.run(charge_menu_run("ethanol.mol2", {"1"}), {}, {"ORBISK_MODE=fail"});
    EXPECT_EQ(w.read("Orbisk_input.txt"),
              "           7\n          17\n           0\ny\n          -1\n           0\nq\n");
    // This second run in the same folder overwrites the script left by the first.
    r = w.run(charge_menu_run("ethanol.mol2", {"2"}), {}, {"ORBISK_MODE=fail"});
    EXPECT_EQ(w.read("Orbisk_input.txt"), "           7\n          19\ny\n           0\nq\n");
}

TEST(Orbisk, EemNeedsMol2ButGasteigerTakesPdb) {
    Workdir w = ethanol_dir();
    // The answer "1" is refused for a .pdb, the blank answers the ENTER prompt, and "2" then runs
    // Gasteiger on the .pdb.
    auto r = w.run(charge_menu_run("ethanol.pdb", {"1", "", "2"}));
    EXPECT_EQ(r.status, 0) << r.err;
    auto lines = lines_of(r.out);
    auto it = std::find(lines.begin(), lines.end(), " Error: This option can only be used when .mol2 is used as input file!");
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(*(it + 1), " Press ENTER button to return");
    EXPECT_TRUE(has_line(r.out, " Calculation is successful. Current atomic charges:"));
    expect_charges(last_listing(r.out), gasteiger(9), "Gasteiger from .pdb");
}

TEST(Orbisk, FailedRunsChangeNothing) {
    struct Case {
        const char* mode;
        bool detail;          // a result was left but is unusable
        const char* piece;    // of the detail
    };
    // Only "fail" leaves no result file; the other modes leave an ethanol.chg that is short or
    // holds an unparsable, infinite, too-wide or overflowing charge, and each must be reported as
    // an incomplete result.
    const Case cases[] = {
        {"fail", false, ""},
        {"short", true, "ethanol.chg ends after 8 lines"},
        {"bad", true, "atom 2 in file ethanol.chg, line 2"},
        {"inf", true, "a number that is not finite (Infinity) in the charge of atom 2 (file ethanol.chg, line 2)"},
        {"huge", true,
         "(1e+10 is written as \"***********\" in (f11.8)) in the charge of atom 2 (file ethanol.chg, line 2)"},
        {"over", true, "a number too large for a double (1e999) in the charge of atom 2 (file ethanol.chg, line 2)"},
    };
    for (const auto& c : cases) {
        Workdir w = ethanol_dir();
        // The answers after "1" must produce another charge listing, and that listing has to show
        // the file's charges unchanged.
        auto r = w.run(charge_menu_run("ethanol.mol2", {"1", "9", "p", "q"}), {}, {std::string("ORBISK_MODE=") + c.mode});
        EXPECT_EQ(r.status, 0) << c.mode << r.err;
        auto lines = lines_of(r.out);
        auto it = std::find(lines.begin(), lines.end(), eem_failed);
        ASSERT_NE(it, lines.end()) << c.mode;
        // A blank line must come right before the failure message.
        EXPECT_EQ(*(it - 1), "") << c.mode;
        if (c.detail) {
            // rfind with position 0 is a starts-with test on the line after the failure message.
            EXPECT_EQ((it + 1)->rfind(" The result file is incomplete: ", 0), 0u) << c.mode << *(it + 1);
            EXPECT_NE((it + 1)->find(c.piece), std::string::npos) << c.mode << *(it + 1);
        }
        EXPECT_FALSE(has_line(r.out, " Calculation is successful. Current atomic charges:")) << c.mode;
        expect_charges(last_listing(r.out), ethanol_file_charges(), c.mode);
        // The answer script is kept after every failed run.
        EXPECT_TRUE(w.exists("Orbisk_input.txt")) << c.mode;
    }
}

TEST(Orbisk, WaitsForASlowProgram) {
    Workdir w = ethanol_dir();
    // In slow mode the fake takes time to finish; the result must still be read only after the
    // program ends.
    auto r = w.run(charge_menu_run("ethanol.mol2", {"2"}), {}, {"ORBISK_MODE=slow"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has_line(r.out, gasteiger_failed));
    expect_charges(last_listing(r.out), gasteiger(9), "slow Gasteiger");
}

TEST(Orbisk, AnOldResultIsNeverTakenAsNew) {
    // Nine atoms whose charges are all 9.0, so a stale file would show up in the listing as 9.0
    // instead of the expected charges.
    const std::string old = "C 0 0 0 9.0\nC 0 0 0 9.0\nO 0 0 0 9.0\nH 0 0 0 9.0\nH 0 0 0 9.0\nH 0 0 0 9.0\n"
                            "H 0 0 0 9.0\nH 0 0 0 9.0\nH 0 0 0 9.0\n";
    {
        Workdir w = ethanol_dir();
        w.write("ethanol.chg", old);
        auto r = w.run(charge_menu_run("ethanol.mol2", {"2", "9", "p", "q"}), {}, {"ORBISK_MODE=fail"});
        // An existing ethanol.chg is renamed to .bak before the run, so a failed run cannot pick
        // up the stale file as its result.
        EXPECT_TRUE(has_line(r.out, " Note: ethanol.chg already exists in current folder, it has been renamed to ethanol.chg.bak"));
        EXPECT_TRUE(has_line(r.out, gasteiger_failed));
        expect_charges(last_listing(r.out), ethanol_file_charges(), "after a failed run");
        EXPECT_EQ(w.read("ethanol.chg.bak"), old);
    }
    {
        Workdir w = ethanol_dir();
        w.write("ethanol.chg", old);
        auto r = w.run(charge_menu_run("ethanol.mol2", {"2"}));
        expect_charges(last_listing(r.out), gasteiger(9), "after a good run");
        // The fresh ethanol.chg is deleted after it is read, while the .bak copy keeps the old
        // content.
        EXPECT_FALSE(w.exists("ethanol.chg"));
        EXPECT_EQ(w.read("ethanol.chg.bak"), old);
    }
}

TEST(Orbisk, MissingProgramWritesNoScript) {
    Workdir w = ethanol_dir();
    // Points Orbisk_cmd at a path that does not exist; both menu answers must report the missing
    // program, and no script may be written.
    w.set_ini("Orbisk_cmd", quoted(w.path() + "/no/Orbisk"));
    auto r = w.run(charge_menu_run("ethanol.mol2", {"1", "2"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_lines(r.out, " Error: Unable to find Orbisk executable file! Please properly set \"Orbisk_cmd\" in varnok.ini file"), 2);
    EXPECT_FALSE(w.exists("Orbisk_input.txt"));
}

TEST(Orbisk, ProgramNamesThatNeedCare) {
    struct Case {
        const char* where;   // where the fake is put, relative to the working folder
        const char* value;   // Orbisk_cmd
        const char* word;    // program word of the command
    };
    const Case cases[] = {
        {"Orbisk", "Orbisk", "./Orbisk"},                    // bare name: the file in the working folder, not PATH
        {"my tools/Orbisk", "\"my tools/Orbisk\"", "'my tools/Orbisk'"},
    };
    for (const auto& c : cases) {
        Workdir w = ethanol_dir();
        fs::path dst = fs::path(w.path()) / c.where;
        fs::create_directories(dst.parent_path());
        fs::copy_file(fake_orbisk(), dst);
        // Gives the owner full permissions on the copy so it can be executed.
        fs::permissions(dst, fs::perms::owner_all);
        w.set_ini("Orbisk_cmd", c.value);
        // PATH is narrowed to system folders, so the bare name can only match the copy in the
        // working folder.
        auto r = w.run(charge_menu_run("ethanol.mol2", {"1"}), {}, {"PATH=/usr/bin:/bin"});
        EXPECT_TRUE(has_line(r.out, std::string(" Running: ") + c.word + " \"ethanol.mol2\" < Orbisk_input.txt > /dev/null 2>&1"))
            << c.where << "\n" << r.out;
        expect_charges(last_listing(r.out), eem(9), c.where);
    }
}

TEST(Orbisk, StructurePathIsOneUnexpandedArgument) {
    Workdir w = ethanol_dir();
    // The folder and file names contain $HOME, backticks, $(...), quotes and a backslash; if a
    // shell expanded them, touch would create hacked1 or hacked2.
    const std::string dir = "odd $HOME `touch hacked1` dir";
    const std::string name = "we$(touch hacked2) \"q\" 'a' b\\ethanol.mol2";
    fs::create_directories(fs::path(w.path()) / dir);
    w.copy_test_file("charges/ethanol.mol2", dir + "/" + name);
    const std::string path = dir + "/" + name;
    // The structure path goes in the run's second argument instead of being the first answer.
    auto r = w.run({"7", "1", "0", "0"}, {path});
    EXPECT_EQ(r.status, 0) << r.err;
    // The fake must receive the path exactly as written, as a single argument.
    EXPECT_EQ(lines_of(w.read("Orbisk_args.txt")), (std::vector<std::string>{"1", path}));
    expect_charges(last_listing(r.out), eem(9), "odd path");
    EXPECT_FALSE(w.exists("hacked1"));
    EXPECT_FALSE(w.exists("hacked2"));
    EXPECT_FALSE(w.exists("ethanol.chg"));   // the result, named by the stem after the backslash, is removed
}

// The charge origin is not visible on the console before a topology is written.
TEST(Orbisk, ChargeOrigin) {
    struct Case {
        OrbiskCharge kind;
        const char* mode;
        int iatmchg;
    };
    // EEM sets iatmchg to 2 and Gasteiger to 3, while a failed EEM run keeps the value 1 that
    // set_ethanol sets.
    const Case cases[] = {{OrbiskCharge::EEM, "", 2}, {OrbiskCharge::Gasteiger, "", 3}, {OrbiskCharge::EEM, "fail", 1}};
    for (const auto& c : cases) {
        ScratchRun run;
        run.dir().copy_test_file("charges/ethanol.mol2");
        set_ethanol("ethanol.mol2");
        st().set.orbisk_cmd = fake_orbisk();
        // An empty mode gives a normal run; the variable is unset right after the call so later
        // cases and tests start from the default mode.
        setenv("ORBISK_MODE", c.mode, 1);
        orbisk_charges(c.kind);
        unsetenv("ORBISK_MODE");
        EXPECT_EQ(st().iatmchg, c.iatmchg) << c.mode;
    }
}

}  // namespace
}  // namespace varnok::test
