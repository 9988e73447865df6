// The Hessian prompt of the running program: default .fch/.fchk rule, typing
// errors, dispatch by path and content, and the stops.
#include <gtest/gtest.h>

#include "tests/support/run_program.hpp"

namespace varnok {
namespace {

using test::has_line;

// The exact stdout line expected when no loader recognises the named file.
const char* const unidentified = " Error: Unable to identify file type according to file extension!";

// An empty answer at the Hessian prompt makes the program look for a .fch or .fchk sharing the
// geometry file's path and stem. A successful load writes Hessian.txt.
TEST(HessianPrompt, DefaultFchkBesideStructure) {
    test::Workdir dir;
    dir.copy_test_file("hessian/psi4/water/water.mol2");
    dir.copy_test_file("hessian/psi4/water/water.fchk");
    auto r = dir.run({"10", "1", "", "", "0", "0"}, {"water.mol2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, " Note: If .fch/fchk file has the same file path as loaded geometry file, you can "
                                "directly press ENTER button to load it"));
    EXPECT_TRUE(has_line(r.out, " Found water.fchk"));
    EXPECT_TRUE(has_line(r.out, " Loading .fch/fchk file finished!"));
    EXPECT_TRUE(dir.exists("Hessian.txt"));

    // With both water.fch and water.fchk present, the .fch is the one reported as found.
    dir.copy_test_file("hessian/psi4/water/water.fchk", "water.fch");   // .fch wins
    r = dir.run({"10", "1", "", "", "0", "0"}, {"water.mol2"});
    EXPECT_TRUE(has_line(r.out, " Found water.fch"));
}

TEST(HessianPrompt, RetriesUntilAFileIsNamed) {
    test::Workdir dir;
    dir.copy_test_file("hessian/xtb/water/water.mol2");
    dir.copy_test_file("hessian/xtb/water/hessian");
    // Only a file named hessian sits beside water.mol2, so the empty answer reports that no
    // .fch/.fchk exists. The missing nope.fchk is then rejected and asked for again, and "hessian"
    // finally loads as an xtb Hessian.
    const auto r = dir.run({"10", "1", "", "nope.fchk", "hessian", "", "0", "0"}, {"water.mol2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, " Cannot find either .fch or .fchk file with same path as loaded geometry file, "
                                "please directly input its path!"));
    EXPECT_TRUE(has_line(r.out, " Cannot find the file, input again!"));
    EXPECT_TRUE(has_line(r.out, " Loading xtb hessian file finished!"));
}

TEST(HessianPrompt, EndOfInputIsAnInputError) {
    test::Workdir dir;
    dir.copy_test_file("hessian/xtb/water/water.mol2");
    // Input ends after "nope" with no further answers, so the prompt read fails. The exit status
    // is non-zero and stderr names the prompt.
    const auto r = dir.run({"10", "1", "nope"}, {"water.mol2"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("path of the Hessian file"), std::string::npos) << r.err;
}

// Files that no loader takes end the run with the unidentified-file stop.
TEST(HessianPrompt, UnidentifiedFiles) {
    test::Workdir dir;
    dir.copy_test_file("hessian/xtb/water/water.mol2");
    // Each file must end the run with status 1 and no Hessian.txt. WATER.FCH shows that the
    // upper-case extension is not taken as .fch, even with matching content.
    dir.write("notes.txt", "no matrix here\n");
    dir.write("orca.out", "  * O   R   C   A *\n");
    dir.write("WATER.FCH", "Cartesian Force Constants\n");
    dir.copy_test_file("hessian/xtb/methanol/hessian", "methanol_hessian");   // another molecule
    for (const char* f : {"notes.txt", "orca.out", "WATER.FCH", "methanol_hessian"}) {
        const auto r = dir.run({"10", "1", f, ""}, {"water.mol2"});
        EXPECT_EQ(r.status, 1) << f << r.err;
        EXPECT_TRUE(has_line(r.out, unidentified)) << f;
        EXPECT_TRUE(has_line(r.out, " Press ENTER button to exit program")) << f;
        EXPECT_FALSE(dir.exists("Hessian.txt")) << f;
    }
}

TEST(HessianPrompt, OutputFilesByProgram) {
    test::Workdir dir;
    dir.copy_test_file("hessian/xtb/water/water.mol2");
    dir.copy_test_file("hessian/xtb/water/xtb_g98.out");   // Gaussian-style, no force constants
    // A .out file that lacks the force-constant section stops with its own message rather than the
    // unidentified-file stop.
    auto r = dir.run({"10", "1", "xtb_g98.out", ""}, {"water.mol2"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has_line(r.out, " Error: Unable to find \"Force constants in Cartesian coordinates\" from this file!"));
    EXPECT_TRUE(has_line(r.out, " Press ENTER button to exit"));

    // ".out" is tested before ".hess".
    dir.copy_test_file("hessian/cp2k/methanol/methanol.mol2");
    // The name ends in .out but also contains .hess. It must be read as a CP2K output.
    dir.copy_test_file("hessian/cp2k/methanol/methanol_cp2k_vib.out", "m.hess.out");
    r = dir.run({"10", "1", "m.hess.out", "", "0", "0"}, {"methanol.mol2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, " Loading CP2K .out file finished!"));
    // 9 x 36 = 324 lines, the square of 3N = 18 for methanol's six atoms.
    EXPECT_EQ(test::lines_of(dir.read("Hessian.txt")).size(), 9u * 36u);
}

}  // namespace
}  // namespace varnok
