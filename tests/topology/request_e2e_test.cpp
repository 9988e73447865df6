// The topology request through the built program: mode menu, rigid region,
// what each mode loads, output paths, include line, names and reminders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/topology/topology_support.hpp"

namespace varnok::test {
namespace {

// The menu is compared verbatim with contains, so every blank, line break and the numbering 0 to 7
// must match what the program prints; any answer outside 0 to 7, such as 9 or -1 below, is
// rejected.
const char* const mode_menu =
    "\n"
    " How to generate bonded parameters for the topology file?\n"
    " Note: \"prebuilt\" parameters in this context refer to those in bonded_param.dat\n"
    " 0 Return\n"
    " 1 Without bonded parameters\n"
    " 2 All bonded parameters are determined by mSeminario method\n"
    " 3 Prebuilt bonded parameters if possible, missing ones are supplemented by mSeminario method\n"
    " 4 Same as option 3, but missing ones are arbitrarily guessed\n"
    " 5 Bonded parameters related to selected atoms (usually rigid region) are determined by mSeminario method, "
    "others use prebuilt bonded parameters, then missing ones are supplemented by mSeminario method\n"
    " 6 Same as option 5, but missing ones are arbitrarily guessed\n"
    " 7 All bond and angle parameters are determined by mSeminario method, others use prebuilt bonded "
    "parameters, then missing ones are supplemented by mSeminario method\n";

// How often the main menu was shown.
int menus_shown(const std::string& out) {
    // Counts the showings of the main menu by its first item; each request that returns to the
    // menu adds one, so a run with one start-up and one refused request shows it twice.
    int n = 0;
    for (const auto& l : lines_of(out)) n += l == " 1 Generate GROMACS topology file";
    return n;
}

// Expected word for word after "Outputting finished!" when the structure file brings no charges:
// the .pdb test prints it, the .mol2 test with charges does not.
const char* const reminder =
    " Do not forget to manually fill proper atomic charges into [ atoms ] field. Using Orbisk "
    "(https://varnok.example.org/orbisk) to calculate RESP or RESP2(0.5) charges is strongly recommended, see "
    "Section 4.7.7 of Orbisk manual for examples.";

TEST(TopologyRequest, ModeMenuDefaultsAndWhatEachModeLoads) {
    Workdir w;
    w.copy_test_file("structure/ethanol.mol2", "sub/ethanol.mol2");
    write_types(w, ethanol_gaff);
    // mode 9 is asked again; mode 1 loads neither Hessian nor library; then an
    // .rtp request returns at mode 0; then mode 4 reads the library only.
    auto answers = typed("1", {"9", "-1", "1", "", ""});
    // An .rtp request answered with mode 0 returns without writing, so no ethanol.rtp appears.
    for (const auto& a : typed("3", {"0"})) answers.push_back(a);
    // The trailing "0" inside this list ends the run after the mode-4 request.
    for (const auto& a : typed("1", {"4", "m4.top", "m4.itp", "0"})) answers.push_back(a);
    auto r = w.run(answers, {"sub/ethanol.mol2"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(contains(r.out, mode_menu)) << r.out;
    // Two errors in a row, one for each rejected mode number.
    EXPECT_TRUE(contains(r.out, " Error: Unable to recognize your input\n Error: Unable to recognize your input\n"));
    EXPECT_TRUE(contains(r.out, "\n Input the path of the outputted main topology file, e.g. D:\\Sela_Varkon.top\n"
                                " If you press ENTER button directly, ethanol.top will be outputted to current folder\n"
                                " Input the path of outputted included topology file, e.g. D:\\Sela_Varkon.itp\n"
                                " If you press ENTER button directly, ethanol.itp will be outputted to current folder\n"
                                " Generating .top file...\n"
                                " Generating .itp file...\n"));
    // Two line breaks before the message: the blank line between generating and finishing is part
    // of the expected text.
    EXPECT_TRUE(contains(r.out, "\n\n Outputting finished!\n"));
    EXPECT_TRUE(contains(r.out, " How to generate bonded parameters for the rtp file?"));
    EXPECT_FALSE(contains(r.out, "Hessian matrix is needed next"));
    EXPECT_FALSE(contains(r.out, reminder));   // charges came with the .mol2
    // only the mode-4 request loads the library
    std::size_t load = r.out.find(" Prebuilt bonded parameters will be used, loading bonded_param.dat in current folder...");
    ASSERT_NE(load, std::string::npos);
    // The first load comes after the .rtp prompt, so neither the mode-1 request nor the cancelled
    // .rtp request loaded bonded_param.dat.
    EXPECT_GT(load, r.out.find(" How to generate bonded parameters for the rtp file?"));
    ASSERT_TRUE(w.exists("ethanol.top"));
    ASSERT_TRUE(w.exists("ethanol.itp"));
    // Default outputs go to the current folder, not to the folder of the structure file.
    EXPECT_FALSE(w.exists("sub/ethanol.top"));
    EXPECT_FALSE(w.exists("ethanol.rtp"));
    auto top = lines_of(w.read("ethanol.top"));
    // Fourteen lines in all; the indexes below depend on that layout.
    ASSERT_EQ(top.size(), 14u);
    // Only the first 58 characters are compared, so the version digits after "1." can change.
    EXPECT_EQ(top[0].substr(0, 58), "; Created by Varnok (https://varnok.example.org) Varnok 1.");
    EXPECT_EQ(top[6], "#include \"ethanol.itp\"");
    EXPECT_EQ(top[9], "ethanol");
    EXPECT_EQ(top[13], "ethanol     1");
    EXPECT_TRUE(w.exists("m4.itp"));
}

// Each .top's include line must name its .itp by the path from the .top's folder, with symbolic
// links resolved first.
TEST(TopologyRequest, IncludeLineIsFoundFromTheFolderOfTheTop) {
    Workdir w;
    w.copy_test_file("structure/water.mol2", "water.mol2");
    write_types(w, {"ow", "hw", "hw"});
    std::vector<std::string> answers;
    // d.itp is reached through out/../out, which reduces to out/d.itp, so it is included as
    // "d.itp"; e and f lie in real because lnk/.. follows the link.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"out/a.top", "out/a.itp"}, {"out/b.top", "b.itp"}, {"c.top", "out/c.itp"}, {"out/d.top", "out/../out/d.itp"},
        // lnk leads to real/inner, so lnk/.. is real
        {"lnk/../e.top", "e.itp"}, {"lnk/../f.top", "real/f.itp"}, {"g.top", "lnk/../g.itp"}};
    std::filesystem::create_directory(w.path() + "/out");
    std::filesystem::create_directories(w.path() + "/real/inner");
    // The link target is relative, so it resolves against the link's own folder: lnk is
    // real/inner.
    std::filesystem::create_directory_symlink("real/inner", w.path() + "/lnk");
    // All seven requests run in one program run, each writing without bonded parameters; one "0"
    // after them ends it.
    for (const auto& [top, itp] : cases)
        for (const auto& a : typed("1", {"1", top, itp})) answers.push_back(a);
    answers.push_back("0");
    auto r = w.run(answers, {"water.mol2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::pair<std::string, std::string>> expect = {
        {"out/a.top", "#include \"a.itp\""},
        {"out/b.top", "#include \"../b.itp\""},
        {"c.top", "#include \"out/c.itp\""},
        {"out/d.top", "#include \"d.itp\""},
        {"real/e.top", "#include \"../e.itp\""},
        {"real/f.top", "#include \"f.itp\""},
        {"g.top", "#include \"real/g.itp\""}};
    for (const auto& [top, line] : expect) EXPECT_EQ(lines_of(w.read(top))[6], line) << top;
}

// GROMACS reads the include line up to the next double quote: an .itp path
// holding one is asked again, the default one too.
TEST(TopologyRequest, ItpPathWithADoubleQuoteIsAskedAgain) {
    // The exact error line; the test counts it, so it must appear once per case.
    const std::string error =
        " Error: The .itp path cannot hold a double quote, since the .top includes it in double quotes; input again";
    struct Case {
        std::string structure;
        std::vector<std::string> paths;   // .top, then the .itp answers
        std::string top;
    };
    // First case: a typed .itp path with a quote is refused, then ok.itp is taken. Second case:
    // the structure name gives the default q"w.itp, so the empty .itp answer is refused, while the
    // empty .top answer gives q"w.top, a quote being allowed there.
    const Case cases[] = {
        {"water.mol2", {"t.top", "q\"uote.itp", "ok.itp"}, "t.top"},
        {"q\"w.mol2", {"", "", "ok.itp"}, "q\"w.top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.structure);
        Workdir w;
        w.copy_test_file("structure/water.mol2", c.structure);
        write_types(w, {"ow", "hw", "hw"});
        std::vector<std::string> rest = {"1"};
        rest.insert(rest.end(), c.paths.begin(), c.paths.end());
        rest.push_back("0");
        auto r = w.run(typed("1", rest), {c.structure});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = lines_of(r.out);
        // Exactly one refusal per case: the retry answer ok.itp is accepted.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), error), 1) << r.out;
        // The refusal comes right after the default-name prompt and before anything is generated.
        EXPECT_TRUE(contains(r.out, " will be outputted to current folder\n" + error + "\n Generating .top file...\n"))
            << r.out;
        EXPECT_EQ(lines_of(w.read(c.top))[6], "#include \"ok.itp\"");
        EXPECT_TRUE(w.exists("ok.itp"));
        // Neither refused name is ever created.
        EXPECT_FALSE(w.exists("q\"uote.itp"));
        EXPECT_FALSE(w.exists("q\"w.itp"));
    }
}

// A path without a quote can still reach the .itp through a folder whose name
// holds one: refused before anything is written.
TEST(TopologyRequest, IncludePathWithADoubleQuoteIsRefused) {
    Workdir w;
    w.copy_test_file("structure/water.mol2", "water.mol2");
    write_types(w, {"ow", "hw", "hw"});
    std::filesystem::create_directories(w.path() + "/q\"d/inner");
    // lnk is q"d/inner, so lnk/../x.itp lies in q"d and the path from the workdir holds a quote
    // even though no typed answer does.
    std::filesystem::create_directory_symlink("q\"d/inner", w.path() + "/lnk");   // lnk/.. is q"d
    auto answers = typed("1", {"1", "t.top", "lnk/../x.itp"});
    answers.push_back("0");
    auto r = w.run(answers, {"water.mol2"});
    // A refused request still makes the whole run end with status 1.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has_line(r.out, " Error: The .top would include the .itp as q\"d/x.itp, a path holding a double quote "
                                "that its include line cannot hold, nothing was written"))
        << r.out;
    EXPECT_FALSE(contains(r.out, " Generating .top file..."));
    EXPECT_FALSE(w.exists("t.top"));
    EXPECT_FALSE(w.exists("q\"d/x.itp"));
    // One showing at start-up and one after the refusal: the request returns to the menu.
    EXPECT_EQ(menus_shown(r.out), 2);
}

TEST(TopologyRequest, WriteFailuresAreReportedAndStopTheRequest) {
    Workdir w;
    w.copy_test_file("structure/water.mol2", "water.mol2");
    write_types(w, {"ow", "hw", "hw"});
    std::filesystem::create_directory(w.path() + "/adir");
    // Opening a folder's path as a file fails with the system's "Is a directory" text, which the
    // error line repeats.
    auto answers = typed("1", {"1", "adir", "x.itp"});                 // .top cannot be created
    // /dev/full accepts the open but fails each write with "No space left on device".
    for (const auto& a : typed("1", {"1", "y.top", "/dev/full"})) answers.push_back(a);   // .itp cannot be written
    for (const auto& a : typed("3", {"1", "adir"})) answers.push_back(a);                // .rtp cannot be created
    answers.push_back("0");
    auto r = w.run(answers, {"water.mol2"});
    // Three failed requests, each back at the menu, then "0"; the status is still 1.
    EXPECT_EQ(r.status, 1) << r.err;   // the run goes on, but does not end as a success
    EXPECT_TRUE(has_line(r.out, " Error: Unable to create file adir: Is a directory")) << r.out;
    EXPECT_TRUE(has_line(r.out, " Error: Unable to write file /dev/full: No space left on device")) << r.out;
    EXPECT_FALSE(w.exists("x.itp"));
    EXPECT_FALSE(contains(r.out, "Outputting finished!"));
    // The .top is written before the .itp, yet a failed .itp leaves no .top behind.
    EXPECT_FALSE(w.exists("y.top"));   // no .top without its .itp
    // Start-up plus one return after each of the three failures.
    EXPECT_EQ(menus_shown(r.out), 4);
}

// On a disk that fills while the .itp is written, the earlier .top and .itp
// of those names stay as they were and no partial or temporary file is left.
TEST(TopologyRequest, DiskThatFillsLeavesTheEarlierTopAndItp) {
    Workdir w;
    w.copy_test_file("structure/ethanol.mol2", "ethanol.mol2");
    write_types(w, ethanol_gaff);
    // A clean run first measures the output sizes the limit is chosen from.
    auto clean = w.run(typed("1", {"1", "e.top", "e.itp", "0"}), {"ethanol.mol2"});
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_TRUE(has_line(clean.out, " Outputting finished!"));
    // 1500 bytes lies between the two sizes checked next: the .top fits under it, the .itp does
    // not, so only the .itp write fails.
    const long limit = 1500;
    ASSERT_LT(w.read("e.top").size(), limit);
    ASSERT_GT(w.read("e.itp").size(), limit);
    w.write("e.top", "; the earlier top\n");
    w.write("e.itp", "; the earlier itp\n");
    // Lists the folder's entries by name; comparing before and after shows no temporary or partial
    // file was left.
    auto names = [&] {
        std::set<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(w.path())) v.insert(e.path().filename().string());
        return v;
    };
    const auto before = names();
    // "File too large" is the text for a write past a file-size limit, reached only once the .itp
    // grows beyond 1500 bytes.
    auto r = w.run_with_file_limit(typed("1", {"1", "e.top", "e.itp", "0"}), limit, {"ethanol.mol2"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has_line(r.out, " Generating .itp file...")) << r.out;
    EXPECT_TRUE(has_line(r.out, " Error: Unable to write file e.itp: File too large")) << r.out;
    EXPECT_FALSE(contains(r.out, "Outputting finished!"));
    // Both earlier files keep their contents, though the .top would have fit under the limit.
    EXPECT_EQ(w.read("e.top"), "; the earlier top\n");
    EXPECT_EQ(w.read("e.itp"), "; the earlier itp\n");
    EXPECT_EQ(names(), before);
}

// Two outputs of one request that name one file are refused before anything
// is written; the earlier file stays.
TEST(TopologyRequest, OutputsThatNameOneFileAreRefused) {
    struct Case {
        std::vector<std::string> answers;   // after the atom-type menu
        std::string message;
    };
    // Each pair names one file: the same text, a "./" prefix, a symbolic link to it, the .itp
    // given the name of the statistics file FFderiv.txt, and a path through lnk/.. that reaches
    // real/same.top.
    const std::vector<Case> cases = {
        {{"1", "same.top", "same.top"},
         " Error: The .top file same.top and the .itp file same.top are the same file, nothing was written"},
        {{"1", "same.top", "./same.top"},
         " Error: The .top file same.top and the .itp file ./same.top are the same file, nothing was written"},
        {{"1", "link.top", "same.top"},
         " Error: The .top file link.top and the .itp file same.top are the same file, nothing was written"},
        {{"2", "hessian", "t.top", "FFderiv.txt"},
         " Error: The .itp file FFderiv.txt and the statistics file FFderiv.txt are the same file, nothing was "
         "written"},
        // lnk leads to real/inner, so lnk/.. is real
        {{"1", "lnk/../same.top", "real/same.top"},
         " Error: The .top file lnk/../same.top and the .itp file real/same.top are the same file, nothing was "
         "written"},
    };
    for (const auto& c : cases) {
        Workdir w;
        w.copy_test_file("hessian/xtb/ethanol/ethanol.mol2", "ethanol.mol2");
        w.copy_test_file("hessian/xtb/ethanol/hessian", "hessian");
        write_types(w, ethanol_gaff);
        w.write("same.top", "; earlier\n");
        w.write("FFderiv.txt", "; earlier\n");
        // link.top points at same.top, so both names open one file.
        std::filesystem::create_symlink("same.top", w.path() + "/link.top");
        std::filesystem::create_directories(w.path() + "/real/inner");
        // As in the include-line test, lnk/.. is real.
        std::filesystem::create_directory_symlink("real/inner", w.path() + "/lnk");
        auto answers = typed("1", c.answers);
        answers.push_back("0");
        auto r = w.run(answers, {"ethanol.mol2"});
        EXPECT_EQ(r.status, 1) << c.message << r.err;
        EXPECT_TRUE(has_line(r.out, c.message)) << r.out;
        EXPECT_FALSE(contains(r.out, " Generating .top file..."));
        EXPECT_FALSE(contains(r.out, "Outputting finished!"));
        EXPECT_EQ(w.read("same.top"), "; earlier\n");
        EXPECT_EQ(w.read("FFderiv.txt"), "; earlier\n");
        // The refused request creates neither its new .top nor the path reached through the link.
        EXPECT_FALSE(w.exists("t.top"));
        EXPECT_FALSE(w.exists("real/same.top"));
        // The refusal returns to the menu before the final "0".
        EXPECT_EQ(menus_shown(r.out), 2);
    }
}

TEST(TopologyRequest, MoleculeNamesThatGrommppCanRead) {
    struct Case {
        std::string file, name, note;
    };
    // A blank becomes "_" with a note; ".mol2" has no stem, so MOL is used with a note; "w.a.mol2"
    // keeps its inner dot and prints no note.
    const std::vector<Case> cases = {
        {"my water.mol2", "my_water",
         " Note: Blanks in the molecule name are replaced by _, the molecule is named my_water"},
        {".mol2", "MOL", " Note: The structure file name gives no molecule name, MOL is used as the molecule name"},
        {"w.a.mol2", "w.a", ""}};
    for (const auto& c : cases) {
        Workdir w;
        w.copy_test_file("structure/water.mol2", c.file);
        write_types(w, {"ow", "hw", "hw"});
        auto r = w.run(typed("1", {"1", "t.top", "t.itp", "0"}), {c.file});
        ASSERT_EQ(r.status, 0) << r.err;
        if (!c.note.empty()) {
            EXPECT_TRUE(has_line(r.out, c.note)) << c.file;
        }
        EXPECT_EQ(lines_of(w.read("t.top"))[13], c.name + "     1");
        EXPECT_EQ(section(w.read("t.itp"), "[ moleculetype ]")[1], c.name + "       3");
    }
}

TEST(TopologyRequest, RtpWithoutChargesGetsTheReminder) {
    Workdir w;
    w.copy_test_file("structure/ethanol.pdb", "C/m/eth.pdb");
    write_types(w, ethanol_gaff);
    // An empty answer takes the default .rtp name from the file's stem, eth, in the current
    // folder, not in C/m.
    auto r = w.run(typed("3", {"1", "", "0"}), {"C/m/eth.pdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "\n Input the path of the outputted .rtp file, e.g. D:\\ORB\\Sela_Varkon.rtp\n"
                                " If you press ENTER button directly, eth.rtp will be outputted to current folder\n"));
    // The .pdb brings no charges, so the reminder follows "Outputting finished!" on the next line.
    EXPECT_TRUE(contains(r.out, " Outputting finished!\n" + std::string(reminder) + "\n"));
    std::string rtp = w.read("eth.rtp");
    // No charge comment is written for a structure without charges, and the residue is named MOL.
    EXPECT_FALSE(contains(rtp, "; Atomic charges"));
    EXPECT_TRUE(contains(rtp, "\n\n[ MOL ]\n[ atoms ]\n; Name        type          charge    chg grp\n"));
}

TEST(TopologyRequest, RtpWarnsOfRepeatedAtomNames) {
    // pdb2gmx merges the atoms of a residue that share a name: OpenBabel names
    // ethanol's atoms C, C, O, H, ...; names compare without the blanks around
    // them (" H1" of a PDB file is H1). The .rtp is written all the same.
    const std::string water_pdb = "HETATM    1  O   HOH     1       0.958   0.087  -0.023  1.00  0.00           O\n"
                                  "HETATM    2  H1  HOH     1       1.917   0.100  -0.010  1.00  0.00           H\n"
                                  "HETATM    3 H1   HOH     1       0.656   0.743   0.608  1.00  0.00           H\n"
                                  "END\n";
    struct Case {
        std::string file;                  // below tests/data; empty: the PDB file above
        std::vector<std::string> types;
        std::string repeated;              // the name the warning names; empty: no warning
    };
    const std::vector<Case> cases = {{"structure/ethanol.mol2", ethanol_gaff, "C"},
                                     {"structure/ethanol_gaff.mol2", ethanol_gaff, ""},
                                     {"", {"ow", "hw", "hw"}, "H1"}};
    for (const auto& c : cases) {
        // The PDB case has no file below tests/data, so its trace is named for it.
        SCOPED_TRACE(c.file.empty() ? "water.pdb" : c.file);
        Workdir w;
        const std::string file = c.file.empty() ? "w.pdb" : "m.mol2";
        if (c.file.empty())
            w.write(file, water_pdb);
        else
            w.copy_test_file(c.file, file);
        write_types(w, c.types);
        auto r = w.run(typed("3", {"1", "m.rtp", "0"}), {file});
        ASSERT_EQ(r.status, 0) << r.err;
        // The warning quotes the repeated name as compared, with the blanks around it removed.
        const std::string warning = " Warning: Atom name \"" + c.repeated +
                                    "\" is used by more than one atom; a residue in an .rtp file needs unique atom names";
        if (c.repeated.empty()) {
            EXPECT_FALSE(contains(r.out, "Warning: Atom name")) << r.out;
        } else {
            EXPECT_TRUE(has_line(r.out, warning)) << r.out;
            // First and last occurrence coincide, so the run prints the warning once.
            EXPECT_EQ(r.out.find(" Warning: Atom name"), r.out.rfind(" Warning: Atom name"));   // once
        }
        EXPECT_TRUE(contains(r.out, " Outputting finished!"));
        const std::string rtp = w.read("m.rtp");
        // The text between the [ atoms ] heading and [ bonds ] holds that section's lines.
        const std::size_t from = rtp.find("[ atoms ]\n; Name"), to = rtp.find("[ bonds ]");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
        // Two heading lines plus one line per atom: the repeated names are all written, since
        // types holds one entry per atom.
        EXPECT_EQ(lines_of(rtp.substr(from, to - from)).size(), c.types.size() + 2);   // headings and every atom
    }
}

TEST(TopologyRequest, RigidRegionIsReadForModesFiveAndSix) {
    Workdir w;
    w.copy_test_file("hessian/xtb/ethanol/ethanol.mol2", "ethanol.mol2");
    w.copy_test_file("hessian/xtb/ethanol/hessian", "hessian");
    write_types(w, ethanol_gaff);
    // Mode 5 with an empty selection reports 0 atoms, then asks for the Hessian file.
    auto answers = typed("1", {"5", "", "hessian", "a.top", "a.itp"});
    // Mode 6 selects "3,9,0,99"; no Hessian answer follows, since the run already loaded one.
    for (const auto& a : typed("1", {"6", "3,9,0,99", "b.top", "b.itp", "0"})) answers.push_back(a);
    auto r = w.run(answers, {"ethanol.mol2"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(contains(r.out, " Now input indices to select a batch of atoms, e.g. 2,3,7-15,20. Usually they "
                                "constitute the region you want to keep rigid\n"
                                " Note: Parameters of the following terms are always determined by mSeminario method\n"
                                " Bond and angle terms: If any atom is in the region\n"
                                " Dihedrals terms: If both two center atoms are in the region\n"
                                "     0 atoms are selected\n"));
    // Four entries give 4, though 0 and 99 lie outside the nine atoms.
    EXPECT_TRUE(has_line(r.out, "     4 atoms are selected"));
    // the Hessian is asked for once per run
    EXPECT_EQ(r.out.find("Hessian matrix is needed next"), r.out.rfind("Hessian matrix is needed next"));
    // mode 6: bonds touching atom 3 or 9 come from the Hessian, the C-C bond from the library
    auto bonds = section(w.read("b.itp"), "[ bonds ]");
    // Nine lines in the [ bonds ] section; the indexes below pick bonds by their place.
    ASSERT_EQ(bonds.size(), 9u);
    // The C-C bond touches neither atom 3 nor atom 9, so its parameters come from the library.
    EXPECT_TRUE(contains(bonds[1], "; C-C, prebuilt c3-c3")) << bonds[1];
    EXPECT_TRUE(contains(bonds[5], "; C-O, mSeminario method")) << bonds[5];
    EXPECT_TRUE(contains(bonds[8], "; O-H, mSeminario method")) << bonds[8];
}

// Ranges far beyond the 9 atoms are counted whole and select the same atoms as
// the range cut at the last atom.
TEST(TopologyRequest, HugeRigidRangesAreCountedWhole) {
    Workdir w;
    w.copy_test_file("hessian/xtb/ethanol/ethanol.mol2", "ethanol.mol2");
    w.copy_test_file("hessian/xtb/ethanol/hessian", "hessian");
    write_types(w, ethanol_gaff);
    // Answers the mode-6 selection, then the Hessian path, which later requests of this run do not
    // ask again.
    auto answers = typed("1", {"6", "1-1000000000", "hessian", "huge.top", "huge.itp"});
    const std::vector<std::pair<std::string, std::string>> more = {
        {"1-9", "cut"}, {"3,5-1000000,0", "part"}, {"3,5-9,0", "partcut"}, {"1-2000000000,1-2000000000", "twice"}};
    for (const auto& [list, name] : more)
        for (const auto& a : typed("1", {"6", list, name + ".top", name + ".itp"})) answers.push_back(a);
    answers.push_back("0");
    auto r = w.run(answers, {"ethanol.mol2"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // Ranges are counted as given: 1-1000000000 gives 1000000000 and the doubled 1-2000000000
    // gives 4000000000, beyond 32-bit signed range and beyond six columns.
    int overflow = 0;   // 1000000000 and 4000000000 do not fit in six columns
    for (const auto& l : lines_of(r.out)) overflow += l == "****** atoms are selected";
    // Only the "huge" and "twice" requests overflow the count field.
    EXPECT_EQ(overflow, 2);
    EXPECT_TRUE(has_line(r.out, "     9 atoms are selected"));
    // 3,5-1000000,0 counts 1 + 999996 + 1 = 999998, the 0 included.
    EXPECT_TRUE(has_line(r.out, "999998 atoms are selected"));
    // 3,5-9,0 counts 1 + 5 + 1 = 7.
    EXPECT_TRUE(has_line(r.out, "     7 atoms are selected"));
    // The huge range selects the same atoms as 1-9, so the .itp files are equal.
    EXPECT_EQ(w.read("huge.itp"), w.read("cut.itp"));
    EXPECT_EQ(w.read("twice.itp"), w.read("cut.itp"));
    // Cutting a range at atom 9 changes the count but not the selection.
    EXPECT_EQ(w.read("part.itp"), w.read("partcut.itp"));
    // part leaves atoms 1, 2 and 4 out, so its bonded terms differ from the all-atom selection.
    EXPECT_NE(w.read("part.itp"), w.read("cut.itp"));
}

}  // namespace
}  // namespace varnok::test
