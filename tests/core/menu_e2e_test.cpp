// Main menu and its sub-menus.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_program.hpp"

namespace varnok::test {
namespace {

RunResult run_water(const std::vector<std::string>& answers, const std::vector<std::string>& ini = {}) {
    Workdir w;
    w.copy_test_file("core/water.mol2");
    for (std::size_t k = 0; k + 1 < ini.size(); k += 2) w.set_ini(ini[k], ini[k + 1]);
    return w.run(answers, {"water.mol2"});
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

int count(const std::string& text, const std::string& line) {
    int n = 0;
    for (const auto& l : lines_of(text)) n += l == line;
    return n;
}

const std::string dflt = " -2 Set scale factor for derived force constants, current: Default";
const std::string cust = " -2 Set scale factor for derived force constants, current: Customized";

TEST(MainMenu, ScaleFactors) {
    auto r = run_water({"-2", "1", "2.0", "6", "0", "-2", "1", "1.0", "5", "1", "", "0", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto lines = lines_of(r.out);
    std::vector<std::string> menu_lines;
    for (const auto& l : lines)
        if (l == dflt || l == cust) menu_lines.push_back(l);
    ASSERT_EQ(menu_lines.size(), 3u);
    EXPECT_EQ(menu_lines[0], dflt);
    EXPECT_EQ(menu_lines[1], cust);   // bonds 2.0
    EXPECT_EQ(menu_lines[2], dflt);   // back to 1.0, then all set to 1 by option 5
    EXPECT_EQ(count(r.out, " Done!"), 4);
    EXPECT_EQ(count(r.out, " 1: Set scale factor of k for bonds, current:  2.0000"), 3);
    EXPECT_EQ(count(r.out, " 4: Set scale factor of k for impropers, current:  1.0000"), 6);
    EXPECT_EQ(count(r.out, " Input scale factor, e.g. 0.96"), 1);
    // The note is printed once per entry into the menu.
    EXPECT_EQ(count(r.out, " Hint: If you intend to make derived k maximally reproduce realistic frequencies "
                           "approximated by quantum chemistry harmonic frequencies scaled by a factor of s, then scale "
                           "factor for all k should be set to s^2"),
              2);
}

// A factor that is not finite is refused and asked again, for one kind of
// term and for all; a large finite one is taken.
TEST(MainMenu, ScaleFactorThatIsNotFiniteIsAskedAgain) {
    const std::string error = " Error: The scale factor must be a finite number, nothing has been changed";
    auto r = run_water({"-2", "5", "nan", "inf", "-Infinity", "1.5", "1", "NaN", "2.0", "3", "1e300", "0", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, error), 4);
    const std::string all = " Input scale factor, e.g. 0.96\n";
    EXPECT_TRUE(contains(r.out, all + error + "\n" + all + error + "\n" + all + error + "\n" + all + " Done!\n"))
        << r.out;
    const std::string one = " Input scale factor, e.g. 2.4\n";
    EXPECT_TRUE(contains(r.out, one + error + "\n" + one + " Done!\n")) << r.out;
    EXPECT_EQ(count(r.out, " Done!"), 3);
    const std::string last = r.out.substr(r.out.rfind(" 0 Return"));
    EXPECT_TRUE(contains(last, " 1: Set scale factor of k for bonds, current:  2.0000\n"
                               " 2: Set scale factor of k for angles, current:  1.5000\n"
                               " 3: Set scale factor of k for dihedrals, current:********\n"
                               " 4: Set scale factor of k for impropers, current:  1.5000\n"))
        << last;
}

// A negative factor is refused like one that is not finite; after either the
// prompt comes again and the next, valid factor is taken.
TEST(MainMenu, RefusedScaleFactorIsPromptedAgain) {
    const std::string negative = " Error: The scale factor must not be negative, nothing has been changed";
    const std::string not_finite = " Error: The scale factor must be a finite number, nothing has been changed";
    struct Case {
        const char* choice;
        const char* refused;
        const std::string& message;
        const char* taken;
        std::vector<std::string> shown;   // lines of the menu shown last
    };
    const Case cases[] = {
        {"1", "-2.0", negative, "2.0", {" 1: Set scale factor of k for bonds, current:  2.0000"}},
        {"4", "-1e-300", negative, "0.5", {" 4: Set scale factor of k for impropers, current:  0.5000"}},
        {"2", "-inf", not_finite, "3", {" 2: Set scale factor of k for angles, current:  3.0000"}},
        {"3", "nan", not_finite, "0", {" 3: Set scale factor of k for dihedrals, current:  0.0000"}},
        {"5", "-0.96", negative, "0.96",
         {" 1: Set scale factor of k for bonds, current:  0.9600",
          " 4: Set scale factor of k for impropers, current:  0.9600"}},
    };
    for (const auto& c : cases) {
        auto r = run_water({"-2", c.choice, c.refused, c.taken, "0", "0"});
        EXPECT_EQ(r.status, 0) << c.refused << r.err;
        const std::string prompt =
            std::string(" Input scale factor, e.g. ") + (std::string(c.choice) == "5" ? "0.96" : "2.4") + "\n";
        EXPECT_TRUE(contains(r.out, prompt + c.message + "\n" + prompt + " Done!\n")) << c.refused << r.out;
        EXPECT_EQ(count(r.out, negative) + count(r.out, not_finite), 1) << c.refused;
        const std::string last = r.out.substr(r.out.rfind(" 0 Return"));
        for (const auto& l : c.shown) EXPECT_TRUE(has_line(last, l)) << c.refused << last;
        EXPECT_TRUE(has_line(r.out, cust)) << c.refused;
    }
}

// Zero stays a factor one may set, typed as -0 too; it is shown as 0.
TEST(MainMenu, ZeroScaleFactorIsTaken) {
    auto r = run_water({"-2", "1", "-0", "2", "0", "0", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(contains(r.out, " Error:")) << r.out;
    const std::string last = r.out.substr(r.out.rfind(" 0 Return"));
    EXPECT_TRUE(contains(last, " 1: Set scale factor of k for bonds, current:  0.0000\n"
                               " 2: Set scale factor of k for angles, current:  0.0000\n"))
        << last;
}

TEST(MainMenu, MethodChoice) {
    // 5 selects ITLH, which the menu does not offer; 7, 0 and -3 name no method
    // and are asked again.
    auto r = run_water({"-1", "4", "-1", "5", "-1", "7", "2", "-1", "0", "-3", "1", "0"}, {"k_method", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto lines = lines_of(r.out);
    std::vector<std::string> shown;
    const std::string prefix = " -1 Select method for deriving rigid parameters: ";
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) shown.push_back(l.substr(prefix.size()));
    EXPECT_EQ(shown, (std::vector<std::string>{"Seminario", "DRIH", "ITLH", "mSeminario", "Seminario"}));
    EXPECT_EQ(count(r.out, " Error: Unable to recognize your input"), 3);
    EXPECT_EQ(count(r.out, " Choose the Hessian-based method used for deriving rigid parameters"), 4);
}

TEST(MainMenu, OtherIntegersShowTheMenuAgain) {
    auto r = run_water({"8", "9", "11", "-3", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "     ============================== Varnok =============================="), 5);
}

TEST(MainMenu, MalformedOrMissingAnswersAreInputErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {""},              // ENTER alone at the main menu
        {"abc"},
        {"1.5"},
        {},                // end of input at the main menu
        {"-2"},            // end of input at the scale-factor menu
        {"-2", "1", "x"},  // not a number
        {"-1", "", ""},    // blank lines then the end of input
        {"10", "q"},
        {"10", "4"},       // end of input at the internal-coordinate output prompt
        {"-1", "7"},       // end of input after a refused method number
        {"-2", "1", "-1"}, // end of input after a refused scale factor
    };
    for (const auto& c : cases) {
        auto r = run_water(c);
        EXPECT_NE(r.status, 0) << c.size();
        EXPECT_NE(r.err.find("Error"), std::string::npos);
    }
}

TEST(MainMenu, FurtherFunctionsMenuReturns) {
    auto r = run_water({"10", "7", "0", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, " 4 Show current redundant internal coordinates"), 2);
}

// RIC.txt written, refused (a folder of that name) and failing on write (a
// full device): only a good file is followed by " Outputting finished!", and
// the further-functions menu comes back either way; a failed file makes the
// run end with status 1.
TEST(MainMenu, OutputFilesAreCheckedAfterWriting) {
    struct Case {
        const char* setup;   // "", "dir", "full"
        const char* message;
    };
    const Case cases[] = {
        {"", " Outputting finished!"},
        {"dir", " Error: Unable to create file RIC.txt: Is a directory"},
        {"full", " Error: Unable to write file RIC.txt: No space left on device"},
    };
    for (const auto& c : cases) {
        if (std::string(c.setup) == "full" && !std::filesystem::exists("/dev/full")) continue;
        Workdir w;
        w.copy_test_file("core/water.mol2");
        if (std::string(c.setup) == "dir") std::filesystem::create_directory(w.path() + "/RIC.txt");
        if (std::string(c.setup) == "full") std::filesystem::create_symlink("/dev/full", w.path() + "/RIC.txt");
        auto r = w.run({"10", "4", "2", "0", "0"}, {"water.mol2"});
        EXPECT_EQ(r.status, std::string(c.setup).empty() ? 0 : 1) << c.setup << r.err;
        EXPECT_TRUE(has_line(r.out, c.message)) << c.setup << r.out;
        EXPECT_EQ(has_line(r.out, " Outputting finished!"), std::string(c.setup).empty()) << c.setup;
        EXPECT_EQ(count(r.out, " 4 Show current redundant internal coordinates"), 2) << c.setup;
        if (std::string(c.setup).empty()) {
            EXPECT_NE(w.read("RIC.txt").find("RIC"), std::string::npos);
        }
    }
}

// A line holding ".chg" anywhere goes to the charge loader, even when it starts
// with a menu number.
TEST(MainMenu, LineWithChgLoadsCharges) {
    auto r = run_water({"nothere.chg", " 7 x.chg", "D:\\q\\a.chg", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, " Cannot find the file!"), 3);
    EXPECT_FALSE(has_line(r.out, " 1 Assign EEM atomic charges via Orbisk"));   // the charge menu of choice 7
    EXPECT_EQ(count(r.out, "     ============================== Varnok =============================="), 4);
}

}  // namespace
}  // namespace varnok::test
