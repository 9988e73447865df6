// Paths longer than an answer: every path prompt and the argument take a path
// whole up to the system's limit, refuse a longer one with a message, and hand
// it whole to the files written and the outside programs run.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace varnok::test {
namespace {

namespace fs = std::filesystem;

const std::string refused = " Error: The path is longer than the system's limit of 4095 characters, input again!";
const std::string water_listed = "     1O    0.958   0.087  -0.023  -0.41050     2H      3H ";
const std::vector<std::string> not_found = {" Cannot find the file, input again!", " Cannot find the file!",
                                            " Error: Unable to find the input file you specified in argument"};

int count(const std::string& text, const std::string& line) {
    const auto lines = lines_of(text);
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// A folder of w whose absolute path is over 300 bytes long, ending in "/".
std::string deep_folder(const Workdir& w) {
    std::string p = w.path() + "/";
    for (char c = 'a'; c < 'f'; ++c) p += std::string(60, c) + "/";
    fs::create_directories(p);
    EXPECT_GT(p.size(), 300u);
    EXPECT_LT(p.size(), std::size_t{PATH_MAX});
    return p;
}

// name in the working folder as a relative path of n characters: "./", then
// slashes, which the kernel reads as one.
std::string padded(const std::string& name, std::size_t n) { return "." + std::string(n - 1 - name.size(), '/') + name; }
std::string at_limit(const std::string& name) { return padded(name, PATH_MAX - 1); }
std::string over_limit(const std::string& name) { return padded(name, PATH_MAX); }

// The water molecule with its Hessian, atom types and charges, in folder
// (relative to w; "" for the working folder).
void water_files(const Workdir& w, const std::string& folder) {
    w.copy_test_file("hessian/xtb/water/water.mol2", folder + "water.mol2");
    w.copy_test_file("hessian/xtb/water/hessian", folder + "hessian");
    w.write(folder + "types.txt", "ow\nhw\nhw\n");
    w.write(folder + "w.chg", "O 0 0 0 -0.8\nH 0 0 0 0.4\nH 0 0 0 0.4\n");
}

// "@" in an answer or argument stands for the deep folder.
std::vector<std::string> in_deep(std::vector<std::string> v, const std::string& deep) {
    for (auto& s : v)
        for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, deep);
    return v;
}

// The regular files below a folder, relative to it.
std::vector<std::string> files_below(const std::string& dir) {
    std::vector<std::string> v;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) v.push_back(fs::relative(e.path(), dir).string());
    std::sort(v.begin(), v.end());
    return v;
}

// At each prompt that reads a file, a path into the deep folder is found.
TEST(LongPaths, FilesAreFoundAtEachPromptThatReadsOne) {
    struct Case {
        const char* prompt;
        std::vector<std::string> args, answers;
        std::string done;   // a line showing the file read
    };
    const std::vector<Case> cases = {
        {"structure", {}, {"@water.mol2", "0"}, water_listed},
        {"structure in quotes", {}, {"\"@water.mol2\"  ", "0"}, water_listed},
        {"structure argument", {"@water.mol2"}, {"0"}, water_listed},
        {"Hessian", {"water.mol2"}, {"10", "1", "@hessian", "", "0", "0"}, " Loading xtb hessian file finished!"},
        {"atom-type file",
         {"water.mol2"},
         {"1", "-2", "@types.txt", "0", "0", "0"},
         " How to generate bonded parameters for the topology file?"},
        {".chg file at the charge menu",
         {"water.mol2"},
         {"7", "10", "@w.chg", "0", "0"},
         " Loading is successful. Current atom charges:"},
        {".chg file at the main menu", {"water.mol2"}, {"@w.chg", "0"}, " Loading is successful. Current atom charges:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        Workdir w;
        const std::string deep = deep_folder(w);
        water_files(w, "");
        water_files(w, fs::relative(deep, w.path()).string() + "/");
        auto r = w.run(in_deep(c.answers, deep), in_deep(c.args, deep));
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& line : not_found) EXPECT_EQ(count(r.out, line), 0) << line;
        EXPECT_TRUE(has_line(r.out, c.done)) << r.out;
    }
}

// At each prompt that writes a file, two names in the deep folder, alike in
// far more than their first 200 bytes, give two files under their whole names.
TEST(LongPaths, FilesAreWrittenUnderTheirWholeNames) {
    struct Case {
        const char* prompt;
        std::vector<std::string> answers;
        std::vector<std::string> written;   // in the deep folder
    };
    const std::vector<Case> cases = {
        {".gro", {"2", "@one.gro", "2", "@two.gro", "0"}, {"one.gro", "two.gro"}},
        {".gjf", {"4", "@one.gjf", "4", "@two.gjf", "0"}, {"one.gjf", "two.gjf"}},
        {".top and .itp",
         {"1", "-2", "types.txt", "0", "1", "@one.top", "@one.itp", "1", "-2", "types.txt", "0", "1", "@two.top",
          "@two.itp", "0"},
         {"one.itp", "one.top", "two.itp", "two.top"}},
        {".rtp",
         {"3", "-2", "types.txt", "0", "1", "@one.rtp", "3", "-2", "types.txt", "0", "1", "@two.rtp", "0"},
         {"one.rtp", "two.rtp"}},
        {"Hessian export", {"10", "1", "hessian", "@one.txt", "1", "@two.txt", "0", "0"}, {"one.txt", "two.txt"}},
        {"atom-type export",
         {"1", "-2", "types.txt", "-1", "@one.txt", "-1", "@two.txt", "0", "0", "0"},
         {"one.txt", "two.txt"}},
        {".chg export", {"7", "11", "@one.chg", "11", "@two.chg", "0", "0"}, {"one.chg", "two.chg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        Workdir w;
        const std::string deep = deep_folder(w);
        water_files(w, "");
        auto r = w.run(in_deep(c.answers, deep), {"water.mol2"});
        EXPECT_EQ(r.status, 0) << r.err << r.out;
        // Nothing else below the first of the deep folders: no file under a cut name.
        const std::string first = w.path() + "/" + std::string(60, 'a');
        std::vector<std::string> expected;
        for (const auto& name : c.written) expected.push_back(fs::relative(deep + name, first).string());
        EXPECT_EQ(files_below(first), expected);
        for (const auto& name : c.written)
            EXPECT_FALSE(w.read(fs::relative(deep + name, w.path()).string()).empty()) << name;
    }
}

// The .top includes the .itp by its whole name, however long.
TEST(LongPaths, TopIncludesTheWholeItpName) {
    Workdir w;
    const std::string deep = deep_folder(w);
    water_files(w, "");
    const std::string rel = fs::relative(deep, w.path()).string() + "/";
    auto r = w.run(in_deep({"1", "-2", "types.txt", "0", "1", "near.top", "@far.itp", "1", "-2", "types.txt", "0", "1",
                            "@both.top", "@both.itp", "0"},
                           deep),
                   {"water.mol2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(w.read("near.top"))[6], "#include \"" + rel + "far.itp\"");
    EXPECT_EQ(lines_of(w.read(rel + "both.top"))[6], "#include \"both.itp\"");
    EXPECT_TRUE(w.exists(rel + "far.itp"));
    EXPECT_TRUE(w.exists(rel + "both.itp"));
}

// The names made from the structure file's stem keep it whole: a 240-character
// stem gives the default output names and the molecule name.
TEST(LongPaths, DefaultNamesKeepTheWholeStem) {
    Workdir w;
    const std::string deep = deep_folder(w);
    const std::string stem = std::string(240, 'm');
    w.copy_test_file("hessian/xtb/water/water.mol2", fs::relative(deep, w.path()).string() + "/" + stem + ".mol2");
    w.write("types.txt", "ow\nhw\nhw\n");
    auto r = w.run({"2", "", "1", "-2", "types.txt", "0", "1", "", "", "0"}, {deep + stem + ".mol2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, " If you press ENTER button directly, " + stem + ".gro will be outputted to current folder"));
    EXPECT_EQ(lines_of(w.read(stem + ".gro"))[0], stem);
    EXPECT_EQ(lines_of(w.read(stem + ".top"))[6], "#include \"" + stem + ".itp\"");
    EXPECT_TRUE(has_line(w.read(stem + ".top"), stem + "     1")) << w.read(stem + ".top");
    EXPECT_TRUE(w.exists(stem + ".itp"));
}

// A path one character over the system's limit is refused at every prompt,
// and asked again; one at the limit is taken.
TEST(LongPaths, PathOverTheLimitIsRefusedAndAskedAgain) {
    struct Case {
        const char* prompt;
        std::vector<std::string> args, answers;
        int refusals;
        std::string done;      // a line showing the path at the limit was taken
        std::string written;   // the file it wrote, if any
    };
    const std::string chg_loaded = " Loading is successful. Current atom charges:";
    const std::vector<Case> cases = {
        {"structure", {}, {over_limit("water.mol2"), "\"" + at_limit("water.mol2") + "\"", "0"}, 1, water_listed, ""},
        {"Hessian",
         {"water.mol2"},
         {"10", "1", over_limit("hessian"), at_limit("hessian"), "", "0", "0"},
         1,
         " Loading xtb hessian file finished!",
         ""},
        {"atom-type file",
         {"water.mol2"},
         {"1", "-2", over_limit("types.txt"), at_limit("types.txt"), "0", "0", "0"},
         1,
         " How to generate bonded parameters for the topology file?",
         ""},
        {".chg file at the charge menu",
         {"water.mol2"},
         {"7", "10", over_limit("w.chg"), at_limit("w.chg"), "0", "0"},
         1,
         chg_loaded,
         ""},
        {".chg file at the main menu", {"water.mol2"}, {over_limit("w.chg"), at_limit("w.chg"), "0"}, 1, chg_loaded, ""},
        {".gro", {"water.mol2"}, {"2", over_limit("x.gro"), at_limit("x.gro"), "0"}, 1, " Outputting finished!", "x.gro"},
        {".gjf", {"water.mol2"}, {"4", over_limit("x.gjf"), at_limit("x.gjf"), "0"}, 1, " Outputting finished!", "x.gjf"},
        {".top and .itp",
         {"water.mol2"},
         {"1", "-2", "types.txt", "0", "1", over_limit("x.top"), at_limit("x.top"), over_limit("x.itp"),
          at_limit("x.itp"), "0"},
         2,
         " Outputting finished!",
         "x.itp"},
        {".rtp",
         {"water.mol2"},
         {"3", "-2", "types.txt", "0", "1", over_limit("x.rtp"), at_limit("x.rtp"), "0"},
         1,
         " Outputting finished!",
         "x.rtp"},
        {"Hessian export",
         {"water.mol2"},
         {"10", "1", "hessian", over_limit("x.txt"), at_limit("x.txt"), "0", "0"},
         1,
         " Outputting finished! The unit of the Hessian matrix is a.u.",
         "x.txt"},
        {"atom-type export",
         {"water.mol2"},
         {"1", "-2", "types.txt", "-1", over_limit("x.txt"), at_limit("x.txt"), "0", "0", "0"},
         1,
         " Exporting finished!",
         "x.txt"},
        {".chg export",
         {"water.mol2"},
         {"7", "11", over_limit("x.chg"), at_limit("x.chg"), "0", "0"},
         1,
         " Outputting finished!",
         "x.chg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        Workdir w;
        water_files(w, "");
        auto r = w.run(c.answers, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(count(r.out, refused), c.refusals);
        for (const auto& line : not_found) EXPECT_EQ(count(r.out, line), 0) << line;
        EXPECT_TRUE(has_line(r.out, c.done)) << r.out.substr(0, 3000);
        if (!c.written.empty()) {
            EXPECT_TRUE(w.exists(c.written));
        }
    }
}

// An argument over the limit is reported, and the path asked for.
TEST(LongPaths, ArgumentOverTheLimitIsReportedAndAskedFor) {
    Workdir w;
    water_files(w, "");
    auto r = w.run({"water.mol2", "0"}, {over_limit("water.mol2")});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string error =
        " Error: The path you specified in argument is longer than the system's limit of 4095 characters";
    ASSERT_TRUE(has_line(r.out, error)) << r.out;
    EXPECT_LT(r.out.find(error), r.out.find(" Input path of .mol2/pdb/pqr file"));
    EXPECT_TRUE(has_line(r.out, water_listed));
    EXPECT_EQ(count(r.out, refused), 0);
}

// An outside program is given the structure path whole.
TEST(LongPaths, OutsideProgramGetsTheWholeStructurePath) {
    Workdir w;
    const std::string deep = deep_folder(w);
    w.copy_test_file("atomtypes/ethanol.mol2", fs::relative(deep, w.path()).string() + "/ethanol.mol2");
    const fs::path fake = w.path() + "/atomtype";
    fs::copy_file(fs::path(VARNOK_TEST_DATA) / ".." / "fakes" / "atomtype", fake);
    fs::permissions(fake, fs::perms::owner_all, fs::perm_options::add);
    auto r = w.run({"1", "2", "0", "0"}, {deep + "ethanol.mol2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, " Running: ./atomtype -i \"" + deep +
                                    "ethanol.mol2\" -f mol2 -o MOL.ac -d ATOMTYPE_GFF.DEF -a 1 ..."))
        << r.out;
    const auto args = lines_of(w.read("atomtype.args"));
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[1], deep + "ethanol.mol2");
    EXPECT_TRUE(has_line(r.out, " GAFF atom types are assigned for      9 atoms"));
}

}  // namespace
}  // namespace varnok::test
