// The charge menu and .chg files through the program's own menus.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/nonbonded/charge_support.hpp"

namespace varnok::test {
namespace {

// Title of the charge menu; counting it tells how many times the menu was shown.
const char* const menu_title = "   ------------------------- Assign atomic charges -------------------------";

// Compares within 1e-10 and names the atom that differs.
void expect_charges(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-10) << what << ", atom " << k + 1;
}

TEST(ChargeMenu, OtherChoicesShowTheMenuAgainWithoutTheNote) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    // Choices 3, 4, 6, 7, 8 and 12 each return to the menu.
    auto r = w.run(charge_menu_run("ethanol.mol2", {"3", "4", "6", "7", "8", "12", "-1"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // The title appears eight times in all, but the note starting " Note: It is best to use" only
    // once.
    EXPECT_EQ(count_lines(r.out, menu_title), 8);
    int notes = 0;
    for (const auto& l : lines_of(r.out)) notes += l.rfind(" Note: It is best to use Orbisk", 0) == 0;
    EXPECT_EQ(notes, 1);
    EXPECT_TRUE(has_line(r.out, " 11 Export current atomic charges to .chg file"));
}

TEST(ChargeMenu, ManualChargesByIndexListAndElement) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    // A leading blank makes the line neither an index list nor a symbol: " c" and " 1" set nothing.
    auto r = w.run(charge_menu_run("ethanol.mol2", {"9", "h", "0.1", "3,8-12", "0.5", "c", "-0.2", " c", "7.0", " 1",
                                                    "7.0", "Xx", "1.0", "p", "xq", "0"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // h first sets atoms 4-9 to 0.1; then "3,8-12" sets atoms 3, 8 and 9 to 0.5.
    expect_charges(last_listing(r.out), {-0.2, -0.2, 0.5, 0.1, 0.1, 0.1, 0.1, 0.5, 0.5}, "manual charges");
    EXPECT_TRUE(has_line(r.out, " Current atom charges:"));
    EXPECT_TRUE(has_line(r.out, " Set to which value? e.g. 0.78"));
    // Six targets were answered, and each prints " Done!", including the two that set nothing.
    EXPECT_EQ(count_lines(r.out, " Done!"), 6);
    // The only warning is the one of the index list; an element without atoms just gets " Done!".
    int warnings = 0;
    for (const auto& l : lines_of(r.out)) warnings += l.rfind(" Warning:", 0) == 0;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(has_line(r.out, " Warning: 3 index(es) outside 1 to 9 skipped: 10,11,12"));
}

TEST(ChargeMenu, ManualValueThatIsNotANumberEndsTheRun) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    // A value that is not a number ends the program with a nonzero status, and the error mentions
    // the charge.
    auto r = w.run(charge_menu_run("ethanol.mol2", {"9", "1", "abc"}));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("charge"), std::string::npos) << r.err;
}

TEST(ChargeMenu, ManualValuesTheTopologyCannotCarryAreRefused) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    // Four values are refused in turn; each refusal returns to the atom prompt, so the next answer
    // is read as a target. Then p lists, atom 3 gets -0.5, and p lists again.
    auto r = w.run(charge_menu_run("ethanol.mol2", {"9", "1-9", "1e10", "h", "inf", "c", "nan", "o", "-10", "p",
                                                    "3", "-0.5", "p", "q"}));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string head = " Error: This charge cannot be written to [ atoms ]: ";
    const std::string tail = ", no atomic charge has been changed";
    // 1e10 and -10 do not fit the f11.8 field of the [ atoms ] output.
    EXPECT_TRUE(has_line(r.out, head + "a number that its output field cannot hold (1e+10 is written as "
                                       "\"***********\" in (f11.8))" + tail)) << r.out;
    EXPECT_TRUE(has_line(r.out, head + "a number that is not finite (Infinity)" + tail));
    EXPECT_TRUE(has_line(r.out, head + "a number that is not finite (NaN)" + tail));
    EXPECT_TRUE(has_line(r.out, head + "a number that its output field cannot hold (-10 is written as "
                                       "\"***********\" in (f11.8))" + tail));
    // Each refusal goes back to the atom prompt; only the last value is taken.
    EXPECT_EQ(count_lines(r.out, " Done!"), 1);
    auto all = listings(r.out);
    ASSERT_EQ(all.size(), 2u);
    // The first listing still shows the file's charges.
    expect_charges(all[0], ethanol_file_charges(), "after the refused values");
    std::vector<double> want = ethanol_file_charges();
    want[2] = -0.5;
    expect_charges(all[1], want, "after the accepted value");
}

TEST(ChargeMenu, HugeIndexListIsRefusedNotAllocated) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    // The range 1-2000000000 passes the 10000000-atom limit, so it is ignored without allocating
    // and the charges of the file stay.
    auto r = w.run(charge_menu_run("ethanol.mol2", {"9", "1-2000000000", "0.3", "p", "q", "0"}));
    EXPECT_EQ(r.status, 0) << r.err;
    expect_charges(last_listing(r.out), {-0.0418, 0.0414, -0.3953, 0.0252, 0.0252, 0.0252, 0.0554, 0.0554, 0.2094},
                   "charges of the file");
    EXPECT_TRUE(has_line(r.out, " Warning: The index list selects more than 10000000 atoms and is ignored, the system has 9 atoms"));
}

TEST(ChargeMenu, TypedChgPathAtTheMainMenu) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    w.write("my charges.chg",
            "C 0 0 0 0.1\nC 0 0 0 0.2\nO 0 0 0 -0.9\nH 0 0 0 0.1\nH 0 0 0 0.1\nH 0 0 0 0.1\nH 0 0 0 0.1\n"
            "H 0 0 0 0.1\nH 0 0 0 0.1\n");
    // At the main menu a .chg path can be typed directly; a missing file is reported and the next
    // line is read as the path, spaces included.
    auto r = w.run({"ethanol.mol2", "gone.chg", "my charges.chg", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, " Cannot find the file!"));
    EXPECT_TRUE(has_line(r.out, " Loading is successful. Current atom charges:"));
    expect_charges(last_listing(r.out), {0.1, 0.2, -0.9, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, "loaded charges");
}

TEST(ChargeMenu, ShortChgFileEndsTheRunNamingTheFile) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    // A .chg file with fewer lines than atoms ends the run, and the error names the file.
    w.write("short.chg", "C 0 0 0 0.1\nC 0 0 0 0.2\n");
    auto r = w.run({"ethanol.mol2", "short.chg", "0"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("short.chg"), std::string::npos) << r.err;
}

TEST(ChargeMenu, ExportToAPathThatCannotBeCreatedStaysInTheChargeMenu) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    // After the failed export the charge menu is shown again and option 9 still works.
    auto r = w.run(charge_menu_run("ethanol.mol2", {"11", "no/such/dir/x.chg", "9", "p", "q"}));
    EXPECT_EQ(r.status, 1) << r.err;
    auto lines = lines_of(r.out);
    auto it = std::find(lines.begin(), lines.end(), " Error: Unable to create file no/such/dir/x.chg: No such file or directory");
    ASSERT_NE(it, lines.end()) << r.out;
    // The menu title follows two lines after the error.
    EXPECT_EQ(*(it + 2), menu_title);
    EXPECT_FALSE(has_line(r.out, " Outputting finished!"));
    EXPECT_TRUE(has_line(r.out, " Current atom charges:"));
}

TEST(ChargeMenu, ExportThenLoadFromTheMenu) {
    Workdir w;
    w.copy_test_file("charges/ethanol.mol2");
    // Charges are set to 0.1234567891 and exported to the default name (blank answer), then reset
    // to 0 and loaded back with option 10. The missing name is asked again.
    auto r = w.run(charge_menu_run("ethanol.mol2", {"9", "1-9", "0.1234567891", "q", "11", "", "9", "1-9", "0", "q",
                                                    "10", "nothere.chg", "ethanol.chg"}));
    EXPECT_EQ(r.status, 0) << r.err;
    auto lines = lines_of(w.read("ethanol.chg"));
    ASSERT_EQ(lines.size(), 9u);
    // Each line holds the element, the coordinates in six decimals and the charge in ten decimals.
    EXPECT_EQ(lines[0], "C     0.997000   -0.067000   -0.074300  0.1234567891");
    EXPECT_EQ(lines[8], "H     2.684000    1.268300    1.361100  0.1234567891");
    EXPECT_TRUE(has_line(r.out, " Outputting finished!"));
    EXPECT_TRUE(has_line(r.out, " Cannot find the file, input again!"));
    expect_charges(last_listing(r.out), std::vector<double>(9, 0.1234567891), "charges loaded back");
}

}  // namespace
}  // namespace varnok::test
