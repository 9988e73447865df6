// Start-up road: settings file, structure prompt, file kind, atom listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

TEST(Startup, MissingSettingsFileStopsWithAFailureStatus) {
    Workdir w(false);
    auto r = w.run({""});
    EXPECT_EQ(r.status, 1);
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
    EXPECT_EQ(r.status, 1);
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

// The core's own lines in order, with their empty lines; nothing follows the
// menu once 0 is typed.
TEST(Startup, ConsoleLinesInOrder) {
    Workdir w;
    w.copy_test_file("core/water.mol2");
    w.set_ini("nthreads", "1");   // no note on a machine with fewer processors than the shipped count
    auto r = w.run({"0"}, {"water.mol2"}, {"env -u OMP_STACKSIZE"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = lines_of(r.out);
    const std::vector<std::string> head = {
        "",
        " Note: OMP_STACKSIZE environment variable has not been set. If Varnok does not work normally, please set it "
        "using for example \"export OMP_STACKSIZE=200000000\"",
        " Varnok: A tool of generating forcefield parameters and GROMACS topology file",
    };
    ASSERT_GE(lines.size(), 20u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), head);
    // Banner: title, web address and credits, then the version line.
    std::size_t k = 3;
    while (k < lines.size() && lines[k].find("  Release date: ") == std::string::npos) ++k;
    ASSERT_LT(k, lines.size());
    EXPECT_EQ(lines[k].rfind(" Varnok ", 0), 0u) << lines[k];
    const std::vector<std::string> prompt = {
        "",
        " Input path of .mol2/pdb/pqr file, e.g. D:\\pinecrest\\Vardel\\Oktra_Lunesse.mol2",
        " Note: For common molecule systems, .mol2 should be used",
        "",
        " Loading atom information and connectivity from .mol2 file...",
    };
    ASSERT_GE(lines.size(), k + 1 + prompt.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(k) + 1,
                                       lines.begin() + static_cast<long>(k + 1 + prompt.size())),
              prompt);
    // The listing follows an empty line and is followed by one.
    auto it = std::find(lines.begin(), lines.end(), water_listing[0]);
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(*(it - 1), "");
    EXPECT_EQ(*(it + 5), "");
    EXPECT_EQ(*(it + 6), " Generating angles and dihedrals according to connectivity...");
    EXPECT_FALSE(has_line(r.out, " Cell information"));
    const std::vector<std::string> menu = {
        "",
        "     ============================== Varnok ==============================",
        " -2 Set scale factor for derived force constants, current: Default",
        " -1 Select method for deriving rigid parameters: mSeminario",
        " 0 Exit program",
        " 1 Generate GROMACS topology file",
        " 2 Generate GROMACS .gro file",
        " 3 Generate GROMACS .rtp file",
        " 4 Generate .gjf file (for visualizing connectivity in GaussView)",
        " 5 Derive rigid parameter for specific bond/angle/dihedral",
        " 6 Derive rigid parameters for all bonds, angles and dihedrals",
        " 7 Assign atomic charges",
        " 10 Other functions",
    };
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(menu.size()), lines.end()), menu);
    EXPECT_EQ(r.err, "");
}

TEST(Startup, CellDisplay) {
    Workdir w;
    const std::string water = "HETATM    1  O   HOH     1       0.958   0.087  -0.023  1.00  0.00           O  \n"
                              "HETATM    2  H   HOH     0       1.917   0.100  -0.010  1.00  0.00           H  \n"
                              "HETATM    3  H   HOH     0       0.656   0.743   0.608  1.00  0.00           H  \n";
    w.write("cell.pdb", "CRYST1   10.000   12.000   14.000  90.00  90.00 120.00 P 1           1\n" + water);
    auto r = w.run({"0"}, {"cell.pdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> cell = {
        " Loading atom information from .pdb file...",
        "",
        " Cell information",
        " In Angstrom:",
        " Cell vector 1,  X=   10.00000  Y=    0.00000  Z=    0.00000  Norm:   10.00000",
        " Cell vector 2,  X=   -6.00000  Y=   10.39230  Z=    0.00000  Norm:   12.00000",
        " Cell vector 3,  X=    0.00000  Y=    0.00000  Z=   14.00000  Norm:   14.00000",
        " Cell angles:  Alpha=  90.0000  Beta=  90.0000  Gamma= 120.0000 degree",
    };
    auto lines = lines_of(r.out);
    auto it = std::find(lines.begin(), lines.end(), cell[0]);
    ASSERT_GE(lines.end() - it, static_cast<long>(cell.size())) << r.out;
    EXPECT_EQ(std::vector<std::string>(it, it + static_cast<long>(cell.size())), cell);

    // Angles that close no cell stop the run with an input error, not with NaN.
    w.write("bad.pdb", "CRYST1   10.000   10.000   10.000  10.00 150.00  90.00 P 1           1\n" + water);
    r = w.run({"0"}, {"bad.pdb"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("form no cell"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("NaN"), std::string::npos);
    EXPECT_FALSE(has_line(r.out, " Cell information"));
}

// atminfo.txt that cannot be created: the error is shown, the start-up goes on,
// and the run ends with status 1.
TEST(Startup, AtminfoThatCannotBeWritten) {
    Workdir w;
    w.copy_test_file("core/water.mol2");
    w.set_ini("ioutatminfo", "1");
    std::filesystem::create_directory(w.path() + "/atminfo.txt");
    auto r = w.run({"0"}, {"water.mol2"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has_line(r.out, " Error: Unable to create file atminfo.txt: Is a directory")) << r.out;
    EXPECT_FALSE(has_line(r.out, " Atomic coordinates and connectivities have been outputted to atminfo.txt in current folder"));
    EXPECT_FALSE(has_listing(r.out));
    EXPECT_TRUE(has_line(r.out, " Generating angles and dihedrals according to connectivity..."));
    EXPECT_TRUE(has_line(r.out, " 10 Other functions"));
}

}  // namespace
}  // namespace varnok::test
