// Paths that name a device, a FIFO or a folder at every prompt that reads the
// file: refused with a line naming the path, then handled as a missing file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace varnok::test {
namespace {

namespace fs = std::filesystem;

// Counts the lines of text, as split by lines_of, that equal line exactly, so a refusal can be
// required once and not merely somewhere in the output.
int count(const std::string& text, const std::string& line) {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& l : lines_of(text)) n += l == line;
    return n;
}

// Each case feeds its answers in order to the prompts, with args on the command line. Every
// refusal line must appear exactly once, no missing-file message may appear, and the done line
// shows that the file given afterwards was read.
TEST(NonRegularPaths, RefusedAtEachPromptThatReadsAFile) {
    // prompt names the case in the trace, args go on the command line, and answers are the typed
    // input in order.
    struct Case {
        const char* prompt;
        std::vector<std::string> args;
        std::vector<std::string> answers;
        std::vector<std::string> refused;   // lines that must appear once each
        const char* done;                   // a line showing the file read afterwards
    };
    // Added at prompts that ask again. The argument and main-menu cases expect the shorter line
    // ending at "not a regular file".
    const std::string again = ", not a regular file, input again!";
    // Three atoms O, H, H at the origin, with charges -0.8, 0.4 and 0.4 that sum to zero, in the
    // atom order of water.mol2.
    const std::string water_chg = "O 0 0 0 -0.8\nH 0 0 0 0.4\nH 0 0 0 0.4\n";
    // In "Hessian beside the structure", the empty answer makes the program look for water.fch and
    // water.fchk next to the geometry. Both are non-regular here, so it asks for a path, and
    // "hessian" is then accepted.
    const std::vector<Case> cases = {
        {"structure",
         {},
         {"/dev/zero", "fifo", "folder", "\"link.mol2\"", "0"},
         {" Error: /dev/zero is a device" + again, " Error: fifo is a FIFO" + again,
          " Error: folder is a folder" + again},
         "     1O    0.958   0.087  -0.023  -0.41050     2H      3H "},
        {"structure argument",
         {"fifo"},
         {"zero", "water.mol2", "0"},
         {" Error: fifo is a FIFO, not a regular file", " Error: zero is a device" + again},
         "     1O    0.958   0.087  -0.023  -0.41050     2H      3H "},
        {"Hessian",
         {"water.mol2"},
         {"10", "1", "/dev/zero", "fifo", "folder", "hessian", "", "0", "0"},
         {" Error: /dev/zero is a device" + again, " Error: fifo is a FIFO" + again,
          " Error: folder is a folder" + again},
         " Loading xtb hessian file finished!"},
        {"Hessian beside the structure",
         {"water.mol2"},
         {"10", "1", "", "hessian", "", "0", "0"},
         {" Error: water.fch is a FIFO, not a regular file", " Error: water.fchk is a folder, not a regular file",
          " Cannot find either .fch or .fchk file with same path as loaded geometry file, please directly input its "
          "path!"},
         " Loading xtb hessian file finished!"},
        {"atom-type file",
         {"water.mol2"},
         {"1", "-2", "/dev/zero", "fifo", "folder", "types.txt", "0", "0", "0"},
         {" Error: /dev/zero is a device" + again, " Error: fifo is a FIFO" + again,
          " Error: folder is a folder" + again},
         " How to generate bonded parameters for the topology file?"},
        {".chg file at the charge menu",
         {"water.mol2"},
         {"7", "10", "/dev/zero", "fifo", "folder", "w.chg", "0", "0"},
         {" Error: /dev/zero is a device" + again, " Error: fifo is a FIFO" + again,
          " Error: folder is a folder" + again},
         " Loading is successful. Current atom charges:"},
        {".chg file at the main menu",
         {"water.mol2"},
         {"z.chg", "f.chg", "d.chg", "l.chg", "0"},
         {" Error: z.chg is a device, not a regular file", " Error: f.chg is a FIFO, not a regular file",
          " Error: d.chg is a folder, not a regular file"},
         " Loading is successful. Current atom charges:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        // A fresh folder per case, so each case gets its own FIFOs, folders and links.
        Workdir w;
        w.copy_test_file("hessian/xtb/water/water.mol2");
        w.copy_test_file("hessian/xtb/water/hessian");
        w.write("types.txt", "ow\nhw\nhw\n");
        w.write("w.chg", water_chg);
        for (const char* name : {"fifo", "water.fch", "f.chg"})
            ASSERT_EQ(::mkfifo((w.path() + "/" + name).c_str(), 0600), 0) << name;
        for (const char* name : {"folder", "water.fchk", "d.chg"}) fs::create_directory(w.path() + "/" + name);
        // These names resolve through the link to a character device.
        for (const char* name : {"zero", "z.chg"}) fs::create_symlink("/dev/zero", w.path() + "/" + name);
        fs::create_symlink("w.chg", w.path() + "/l.chg");            // links to regular files are read
        // A link to a regular file is accepted at the structure prompt, given in quotes.
        fs::create_symlink("water.mol2", w.path() + "/link.mol2");
        auto r = w.run(c.answers, c.args);
        // A status of 0 means the final "0" answers ended the run normally.
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& line : c.refused) EXPECT_EQ(count(r.out, line), 1) << line << "\n" << r.out;
        EXPECT_EQ(count(r.out, " Cannot find the file, input again!"), 0);
        EXPECT_EQ(count(r.out, " Cannot find the file!"), 0);
        EXPECT_EQ(count(r.out, " Error: Unable to find the input file you specified in argument"), 0);
        EXPECT_TRUE(has_line(r.out, c.done)) << r.out;
    }
}

// A data file with a fixed name is read without a prompt: a device there ends
// the run with a message naming it, as a file that cannot be opened does.
TEST(NonRegularPaths, FixedDataFileThatIsADeviceEndsTheRun) {
    // bondcrit.dat is read at start-up under that fixed name, with no prompt.
    Workdir w;
    w.copy_test_file("hessian/xtb/water/water.mol2");
    // create_symlink fails if the name exists, so any file already there is removed first.
    fs::remove(w.path() + "/bondcrit.dat");
    fs::create_symlink("/dev/zero", w.path() + "/bondcrit.dat");
    auto r = w.run({"0"}, {"water.mol2"});
    // The device must end the run with a failure status instead of being read.
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("bondcrit.dat is a device, not a regular file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace varnok::test
