// Start-up road: settings file, structure prompt, file kind, atom listing.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.hpp"

namespace varnok::test {
namespace {

const std::string water_listing[] = {
    " Loaded information and connectivity (coordinates in Angstrom):",
    "   Atom     X       Y       Z      Charge    Bonds to",
    "     1O    0.958   0.087  -0.023  -0.41050     2H      3H ",
    "     2H    1.917   0.100  -0.010   0.20520     1O ",
    "     3H    0.656   0.743   0.608   0.20520     1O ",
};

bool has_listing(const std::string& text) {
    auto lines = lines_of(text);
    for (std::size_t k = 0; k + 5 <= lines.size(); ++k) {
        bool all = true;
        for (std::size_t m = 0; m < 5 && all; ++m) all = lines[k + m] == water_listing[m];
        if (all) return true;
    }
    return false;
}

TEST(Startup, MissingSettingsFileStopsWithExitStatusZero) {
    Workdir w(false);
    auto r = w.run({""});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " Error: Unable to find varnok.ini file in current folder\n Press ENTER button to exit\n");
}

TEST(Startup, ArgumentIsUsedAndPromptStillPrinted) {
    Workdir w;
    w.copy_test_file("core/water.mol2");
    auto r = w.run({"0"}, {"water.mol2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, " Varnok: A tool of generating forcefield parameters and GROMACS topology file"));
    EXPECT_TRUE(has_line(r.out, " Input path of .mol2/pdb/pqr file, e.g. D:\\pinecrest\\Vardel\\Oktra_Lunesse.mol2"));
    EXPECT_TRUE(has_line(r.out, " Note: For common molecule systems, .mol2 should be used"));
    EXPECT_TRUE(has_line(r.out, " Loading atom information and connectivity from .mol2 file..."));
    EXPECT_FALSE(has_line(r.out, " Cannot find the file, input again!"));
    EXPECT_TRUE(has_listing(r.out)) << r.out;
    EXPECT_TRUE(has_line(r.out, " Generating angles and dihedrals according to connectivity..."));
    EXPECT_TRUE(has_line(r.out, "     ============================== Varnok =============================="));
}

TEST(Startup, StructurePromptLoop) {
    struct Case {
        std::vector<std::string> args, answers;
        int cannot_find;      // number of " Cannot find ..." lines
        bool arg_error;
    };
    const Case cases[] = {
        {{"absent.mol2"}, {"water.mol2", "0"}, 0, true},
        {{}, {"nope.mol2", "", "water.mol2", "0"}, 2, false},
        {{}, {"\"water.mol2\"", "0"}, 0, false},
        {{}, {"'water.mol2'   ", "0"}, 0, false},
        {{"\"water.mol2\""}, {"water.mol2", "0"}, 0, true},   // the argument is tested as given
    };
    for (const auto& c : cases) {
        Workdir w;
        w.copy_test_file("core/water.mol2");
        auto r = w.run(c.answers, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        int n = 0;
        for (const auto& l : lines_of(r.out)) n += l == " Cannot find the file, input again!";
        EXPECT_EQ(n, c.cannot_find);
        EXPECT_EQ(has_line(r.out, " Error: Unable to find the input file you specified in argument"), c.arg_error);
        EXPECT_TRUE(has_listing(r.out));
    }
}

TEST(Startup, EndOfInputAtThePromptIsAnInputError) {
    Workdir w;
    auto r = w.run({"  \"water.mol2\"", "nothing.pdb"});   // a quote after blanks stays; then input ends
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("structure file"), std::string::npos) << r.err;
}

TEST(Startup, FileKindByTextInThePath) {
    Workdir w;
    w.copy_test_file("core/water.mol2", "x.pdb.mol2");
    w.copy_test_file("core/water.mol2", "x.MOL2");
    auto r = w.run({"0"}, {"x.pdb.mol2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_listing(r.out));
    r = w.run({""}, {"x.MOL2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(r.out, " Error: Unable to determine file type!"));
    EXPECT_TRUE(has_line(r.out, " Press ENTER button to exit"));
    EXPECT_FALSE(has_line(r.out, " Loading atom information and connectivity from .mol2 file..."));
}

TEST(Startup, ListingIntoAtminfo) {
    Workdir w;
    w.copy_test_file("core/water.mol2");
    w.set_ini("ioutatminfo", "1");
    auto r = w.run({"0"}, {"water.mol2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(has_listing(r.out));
    EXPECT_TRUE(has_line(r.out, " Atomic coordinates and connectivities have been outputted to atminfo.txt in current folder"));
    EXPECT_TRUE(has_listing(w.read("atminfo.txt")));
}

TEST(Startup, ListingLimitOfAThousandAtoms) {
    for (int n : {1000, 1001}) {
        Workdir w;
        std::string pdb;
        for (int i = 0; i < n; ++i) {
            char buf[100];
            std::snprintf(buf, sizeof buf, "HETATM%5d He   HE      1    %8.3f%8.3f%8.3f  1.00  0.00          He\n", i + 1,
                          (i % 10) * 5.0, (i / 10 % 10) * 5.0, (i / 100) * 5.0);
            pdb += buf;
        }
        w.write("he.pdb", pdb);
        auto r = w.run({"0"}, {"he.pdb"});
        EXPECT_EQ(r.status, 0) << r.err;
        bool listed = has_line(r.out, "   Atom     X       Y       Z      Charge    Bonds to");
        EXPECT_EQ(listed, n == 1000);
        EXPECT_EQ(has_line(r.out, " There are too many (> 1000) atoms, so there coordinates and connectivities are not "
                                  "directly shown now. If you want to obtain these data, you can set \"ioutatminfo\" "
                                  "in varnok.ini to 1"),
                  n == 1001);
    }
}

TEST(Startup, StackSizeNote) {
    const std::string note =
        " Note: OMP_STACKSIZE environment variable has not been set. If Varnok does not work normally, please set it "
        "using for example \"export OMP_STACKSIZE=200000000\"";
    Workdir w;
    w.copy_test_file("core/water.mol2");
    auto r = w.run({"0"}, {"water.mol2"}, {"env -u OMP_STACKSIZE"});
    EXPECT_TRUE(has_line(r.out, note));
    r = w.run({"0"}, {"water.mol2"}, {"OMP_STACKSIZE=200000000"});
    EXPECT_FALSE(has_line(r.out, note));
}

}  // namespace
}  // namespace varnok::test
