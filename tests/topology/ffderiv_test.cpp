// FFderiv.txt: grouping of derived terms, averages (circular for signed
// dihedrals), units.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/state.hpp"
#include "tests/support/console_capture.hpp"
#include "tests/topology/topology_support.hpp"
#include "topology/lookups.hpp"
#include "topology/writer.hpp"

namespace varnok::test {
namespace {

// Runs write_ffderiv in a scratch folder and returns the file.
std::string ffderiv_text(std::string& console) {
    // An empty folder without the shipped data files, so the only file that can appear in it is
    // the one write_ffderiv makes.
    Workdir w(false);
    auto old = std::filesystem::current_path();
    // write_ffderiv writes into the current folder, so the test moves there and moves back
    // afterwards, leaving later tests in the old folder.
    std::filesystem::current_path(w.path());
    {
        ConsoleCapture cap;
        Outputs out;
        // The file is committed and the message printed only on a true result;
        // NothingDerivedWritesNothing expects neither when no term was derived.
        if (write_ffderiv(out)) {
            out.commit();
            say_ffderiv_written();
        }
        console = cap.text();
    }
    std::filesystem::current_path(old);
    // No file gives the empty string that NothingDerivedWritesNothing compares against.
    return w.exists("FFderiv.txt") ? w.read("FFderiv.txt") : std::string();
}

TEST(FFderiv, GroupsAveragesAndUnits) {
    reset_state();
    clear_term_lists();
    // For bonds, the third value is a length that becomes Angstrom by 0.529177 (2.0 gives
    // 1.058354), and the fourth is a force constant that becomes kcal/mol/A^2 by 2240.88 (0.25
    // gives 560.22). c3-hc and hc-c3 fall into one type with two evaluations.
    addbondderv("c3", "hc", 2.0, 0.3);
    addbondderv("hc", "c3", 2.1, 0.2);
    addbondderv("c3", "c3", 2.9, 0.25);
    // Angles keep their degrees and scale k by 627.5 (0.2 gives 125.50). ha-ca-ca joins ca-ca-ha,
    // but ca-ha-ca has another centre and is its own type.
    addangderv("ca", "ca", "ha", 120.0, 0.1);
    addangderv("ha", "ca", "ca", 118.0, 0.2);
    addangderv("ca", "ha", "ca", 100.0, 0.3);
    // The reversed d-c-b-a joins a-b-c-d. The average of 179 and -179 is 180, taken round the
    // circle where a plain mean would give 0, while min and max stay -179 and 179.
    adddihderv("a", "b", "c", "d", 179.0, 0.01);
    adddihderv("d", "c", "b", "a", -179.0, 0.03);
    adddihderv("e", "b", "c", "d", -60.0, 0.02);
    adddihderv("e", "b", "c", "d", -62.0, 0.02);
    std::string console;
    const std::string f = ffderiv_text(console);
    const std::string expect =
        " ***** Statistical information of derived bond types:\n"
        "\n     1  Type: c3-hc  Times of evaluations:     2\n"
        " Avg, min, max of k:       560.22      448.18      672.26 kcal/mol/A^2\n"
        " Avg, min, max of r0:    1.084813    1.058354    1.111272 Angstrom\n"
        "\n     2  Type: c3-c3  Times of evaluations:     1\n"
        " Avg, min, max of k:       560.22      560.22      560.22 kcal/mol/A^2\n"
        " Avg, min, max of r0:    1.534614    1.534614    1.534614 Angstrom\n"
        "\n\n ***** Statistical information of derived angle types:\n"
        "\n     1  Type: ca-ca-ha  Times of evaluations:     2\n"
        " Avg, min, max of k:        94.13       62.75      125.50 kcal/mol/rad^2\n"
        " Avg, min, max of a0:   119.000   118.000   120.000 degree\n"
        "\n     2  Type: ca-ha-ca  Times of evaluations:     1\n"
        " Avg, min, max of k:       188.25      188.25      188.25 kcal/mol/rad^2\n"
        " Avg, min, max of a0:   100.000   100.000   100.000 degree\n"
        "\n\n ***** Statistical information of derived dihedral types:\n"
        "\n     1  Type: a-b-c-d  Times of evaluations:     2\n"
        " Avg, min, max of k:         12.55         6.28        18.83 kcal/mol/rad^2\n"
        " Avg, min, max of d0:   180.000  -179.000   179.000 degree\n"
        "\n     2  Type: e-b-c-d  Times of evaluations:     2\n"
        " Avg, min, max of k:         12.55        12.55        12.55 kcal/mol/rad^2\n"
        " Avg, min, max of d0:   -61.000   -62.000   -60.000 degree\n"
        "\n Remind: If you will write the above force constant(s) into bonded_param.dat, the value should be divided "
        "by 2\n";
    EXPECT_EQ(f, expect);
    EXPECT_EQ(console, "\n Values and statistical information of derived harmonic force field parametes have been "
                       "outputted to FFderiv.txt in current folder\n");
}

TEST(FFderiv, NothingDerivedWritesNothing) {
    reset_state();
    clear_term_lists();
    std::string console;
    EXPECT_EQ(ffderiv_text(console), "");
    EXPECT_EQ(console, "");
}

}  // namespace
}  // namespace varnok::test
