// MMFF94 charges through the real OpenBabel, and the reading of its report.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/text.hpp"
#include "nonbonded/openbabel_charges.hpp"
#include "tests/nonbonded/charge_support.hpp"

namespace varnok::test {
namespace {

// Fixed location of the real program; the OpenBabel tests skip when it is absent.
const char* const obabel = "/usr/bin/obabel";
const char* const mmff_failed =
    " Error: Calculation of MMFF94 atomic charges was failed! Perhaps there are elements or bonding not supported by MMFF94, or OpenBabel was not properly installed. To gain more information, check \"OpenBabel_out.txt\" in current folder";

void expect_charges(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-10) << what << ", atom " << k + 1;
}

// n molreport ATOM lines, line i carrying charge 0.i; for i of 9 or less every line has the same
// length. For example, i = 3 gives "CHARGE:   0.3".
std::string atom_lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += "ATOM:  " + std::to_string(i) + "   C TYPE: C3     HYB:  3 CHARGE:   0." + std::to_string(i) + "\n";
    return s;
}

TEST(Molreport, ChargesAfterTheLastColon) {
    ScratchRun run;
    set_ethanol("ethanol.mol2");
    // The title contains "ATOM:" but is not an atom line. Atom 3's line has extra colons, and its
    // charge is the number after the last one. The substr appends atoms 4-9.
    std::string text = "TITLE: ATOM: in a title\nFORMULA: C2H6O\n" + atom_lines(2) +
                       "ATOM: any words : here: -0.75\n" + atom_lines(9).substr(atom_lines(3).size()) +
                       "BOND:         0 START:         4 END:         1 ORDER:   1\n";
    run.dir().write("report.txt", text);
    std::vector<double> q;
    std::string why;
    ASSERT_TRUE(read_molreport("report.txt", q, why)) << why;
    expect_charges(q, {0.1, 0.2, -0.75, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}, "report");
}

TEST(Molreport, MissingOrMalformedAtomLines) {
    struct Case {
        const char* name;
        std::string text;
        // True when a reason beyond a missing ATOM: line is expected.
        bool why;   // a reason beyond "no ATOM: line"
    };
    std::string stray = atom_lines(9);
    // Replaces the 13 characters "CHARGE:   0.7" so that atom 7's charge moves to a line of its
    // own, with other text in its place.
    stray.replace(stray.find("CHARGE:   0.7"), 13, "CHARGE:1 molecule converted\n  0.7");
    std::string two = atom_lines(9);
    // Puts a second number after atom 4's charge.
    two.replace(two.find("0.4\n"), 4, "0.4 0.5\n");
    const Case cases[] = {
        {"no atom lines", "TITLE: x\nBOND: 1 2\n", false},
        {"too few", atom_lines(8), true},
        {"stderr inside an atom line", stray, true},
        {"two numbers", two, true},
        {"other line between", atom_lines(4) + "BOND: 1 2 : 0.5\n" + atom_lines(9).substr(atom_lines(4).size()), true},
    };
    for (const auto& c : cases) {
        ScratchRun run;
        set_ethanol("ethanol.mol2");
        run.dir().write("report.txt", c.text);
        // A failed read must leave the output vector as it was.
        std::vector<double> q{42.0};
        std::string why;
        EXPECT_FALSE(read_molreport("report.txt", q, why)) << c.name;
        EXPECT_EQ(q, std::vector<double>{42.0}) << c.name;
        EXPECT_EQ(!why.empty(), c.why) << c.name << ": " << why;
    }
}

TEST(Molreport, ChargesTheTopologyCannotCarry) {
    struct Case {
        const char* charge;
        const char* fault;
    };
    const Case cases[] = {
        {"nan", "a number that is not finite (NaN)"},
        {"-Infinity", "a number that is not finite (-Infinity)"},
        {"1e999", "a number too large for a double (1e999)"},
        {"-1d400", "a number too large for a double (-1d400)"},
        {"1e10", "a number that its output field cannot hold (1e+10 is written as \"***********\" in (f11.8))"},
        {"-10.0", "a number that its output field cannot hold (-10 is written as"},
    };
    for (const auto& c : cases) {
        ScratchRun run;
        set_ethanol("ethanol.mol2");
        std::string text = "TITLE: x\n" + atom_lines(9);
        text.replace(text.find("0.3\n"), 3, c.charge);
        run.dir().write("report.txt", text);
        std::vector<double> q{42.0};
        std::string why;
        EXPECT_FALSE(read_molreport("report.txt", q, why)) << c.charge;
        EXPECT_EQ(q, std::vector<double>{42.0}) << c.charge;
        // Why must start with the fault, then name the atom and the line.
        EXPECT_EQ(why.rfind(c.fault, 0), 0u) << why;
        EXPECT_NE(why.find(" in the charge of atom 3 (file report.txt, line 4)"), std::string::npos) << why;
    }
}

class OpenBabel : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test of this fixture needs the real program.
        if (!file_exists(obabel)) GTEST_SKIP() << "OpenBabel is not installed at " << obabel;
    }
};

TEST_F(OpenBabel, Mmff94ChargesOfEthanol) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    // Option 5 runs obabel with both streams redirected and removes both files once the charges
    // are read.
    auto r = w.run(charge_menu_run("ethanol.mol2", {"5"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, std::string(" Running: ") + obabel +
                                    " \"ethanol.mol2\" -omolreport --partialcharge MMFF94 > OpenBabel_out.txt 2> OpenBabel_err.txt"))
        << r.out;
    EXPECT_TRUE(has_line(r.out, " Calculation is successful. Current atom charges:"));
    expect_charges(last_listing(r.out), {0, 0.28, -0.68, 0, 0, 0, 0, 0, 0.40}, "ethanol MMFF94");
    EXPECT_FALSE(w.exists("OpenBabel_out.txt"));
    EXPECT_FALSE(w.exists("OpenBabel_err.txt"));
}

TEST_F(OpenBabel, Mmff94ChargesOf24Waters) {
    // OpenBabel's "1 molecule converted" must not land inside an atom line.
    Workdir w;
    w.copy_test_file("charges/water24.mol2");
    auto r = w.run(charge_menu_run("water24.mol2", {"5"}));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<double> want;
    // Expected charges for the 72 atoms, -0.86 on each oxygen and 0.43 on each hydrogen.
    for (int m = 0; m < 24; ++m) want.insert(want.end(), {-0.86, 0.43, 0.43});
    expect_charges(last_listing(r.out), want, "24 waters");
}

TEST_F(OpenBabel, OddStructurePath) {
    Workdir w;
    // Both the folder and the file name contain $(...), backticks, quotes and $HOME, and they must
    // reach obabel unexpanded.
    const std::string path = "dir $(touch hacked) `x`/it's \"ethanol\" $HOME.pdb";
    std::filesystem::create_directories(std::filesystem::path(w.path()) / "dir $(touch hacked) `x`");
    w.copy_test_file("charges/ethanol.pdb", path);
    auto r = w.run({"7", "5", "0", "0"}, {path});
    EXPECT_EQ(r.status, 0) << r.err;
    expect_charges(last_listing(r.out), {0, 0.28, -0.68, 0, 0, 0, 0, 0, 0.40}, "ethanol from an odd path");
    // The file that the name's touch would create must not exist.
    EXPECT_FALSE(w.exists("hacked"));
}

TEST_F(OpenBabel, Mmff94ChargeOrigin) {
    ScratchRun run;
    run.dir().copy_test_file("charges/ethanol.mol2");
    set_ethanol("ethanol.mol2");
    // Calls mmff94_charges directly and checks the charge-origin code it leaves in iatmchg.
    st().set.openbabel_cmd = obabel;
    mmff94_charges();
    EXPECT_EQ(st().iatmchg, 4);
}

TEST(OpenBabelFailure, NoReportChangesNothing) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    // /bin/true writes no report, so the read fails.
    w.set_ini("OpenBabel_cmd", "\"/bin/true\"");
    auto r = w.run(charge_menu_run("ethanol.mol2", {"5", "9", "p", "q"}));
    EXPECT_EQ(r.status, 0) << r.err;
    auto lines = lines_of(r.out);
    auto it = std::find(lines.begin(), lines.end(), mmff_failed);
    ASSERT_NE(it, lines.end());
    // A blank line comes before the error, and OpenBabel_out.txt stays for inspection.
    EXPECT_EQ(*(it - 1), "");
    expect_charges(last_listing(r.out), ethanol_file_charges(), "after the failure");
    EXPECT_TRUE(w.exists("OpenBabel_out.txt"));
}

TEST(OpenBabelFailure, ReportWithAnInfiniteChargeChangesNothing) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    std::string report = "FORMULA: C2H6O\n" + atom_lines(9);
    report.replace(report.find("0.3\n"), 3, "inf");
    w.write("report.txt", report);
    // The fake program prints a prepared report whose atom 3 charge is inf.
    w.write("obabel.sh", "#!/bin/sh\ncat report.txt\n");
    std::filesystem::permissions(w.path() + "/obabel.sh", std::filesystem::perms::owner_all);
    w.set_ini("OpenBabel_cmd", quoted(w.path() + "/obabel.sh"));
    auto r = w.run(charge_menu_run("ethanol.mol2", {"5", "9", "p", "q"}));
    EXPECT_EQ(r.status, 0) << r.err;
    auto lines = lines_of(r.out);
    auto it = std::find(lines.begin(), lines.end(), mmff_failed);
    ASSERT_NE(it, lines.end()) << r.out;
    EXPECT_EQ(*(it + 1), " The report is incomplete: a number that is not finite (Infinity) in the charge of atom 3 "
                         "(file OpenBabel_out.txt, line 4)");
    EXPECT_FALSE(has_line(r.out, " Calculation is successful. Current atom charges:"));
    expect_charges(last_listing(r.out), ethanol_file_charges(), "after the refused report");
    EXPECT_TRUE(w.exists("OpenBabel_out.txt"));
}

TEST(OpenBabelFailure, MissingProgram) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    // The configured program does not exist, so nothing runs and no output file is created.
    w.set_ini("OpenBabel_cmd", quoted(w.path() + "/obabel"));
    auto r = w.run(charge_menu_run("ethanol.mol2", {"5"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, " Error: Unable to find OpenBabel executable file! Please properly set \"OpenBabel_cmd\" in varnok.ini file"));
    EXPECT_FALSE(w.exists("OpenBabel_out.txt"));
}

}  // namespace
}  // namespace varnok::test
