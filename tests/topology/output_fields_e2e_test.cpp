// Numbers of the structure that their output fields cannot hold, and atom
// names that are not one word where a reader splits the line at blanks: the
// file is not written, the earlier one stays, the run ends with status 1.
// Numbers at the edge of their fields are written as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/topology/topology_support.hpp"

namespace varnok::test {
namespace {

std::vector<std::string> then_exit(std::vector<std::string> answers) {
    answers.push_back("0");
    return answers;
}

TEST(OutputFields, NumbersTheirFieldsCannotHoldStopTheWrite) {
    struct Case {
        std::string fixture;
        bool atminfo;                         // ioutatminfo= 1
        std::vector<std::string> answers;
        std::vector<std::string> files;       // written before, must stay
        std::string message;
        std::vector<std::string> types = {"ow", "hw", "hw"};
        std::string stem = "w";               // of the structure file, the molecule name
    };
    const std::string far = "structure/water_far.mol2", farcell = "structure/water_farcell.mol2";
    const std::string bigq = "structure/water_bigcharge.mol2", gluedq = "structure/water_gluedcharge.mol2";
    const std::string coord = ": the x coordinate of atom 3 (H), 1e+30 Angstrom, does not fit its field";
    const std::string cell = ": the x component of cell vector 1, 1e+30 Angstrom, does not fit its field";
    const std::string charge = ": the charge of atom 2 (H), 10000000000, does not fit its field";
    const std::vector<Case> cases = {
        {far, false, {"2", "w.gro"}, {"w.gro"}, "Unable to write file w.gro" + coord},
        {far, false, {"4", "w.gjf"}, {"w.gjf"}, "Unable to write file w.gjf" + coord},
        {far, true, {}, {"atminfo.txt"}, "Unable to write file atminfo.txt" + coord},
        {farcell, false, {"2", "w.gro"}, {"w.gro"}, "Unable to write file w.gro" + cell},
        {farcell, false, {"4", "w.gjf"}, {"w.gjf"}, "Unable to write file w.gjf" + cell},
        {far, false, {"7", "11", "w.chg", "0"}, {"w.chg"}, "Unable to write file w.chg" + coord},
        {bigq, false, {"7", "11", "w.chg", "0"}, {"w.chg"}, "Unable to write file w.chg" + charge},
        {bigq, true, {}, {"atminfo.txt"}, "Unable to write file atminfo.txt" + charge},
        {bigq, false, typed("1", {"1", "w.top", "w.itp"}), {"w.top", "w.itp"},
         "Unable to write file w.itp" + charge},
        {bigq, false, typed("3", {"1", "w.rtp"}), {"w.rtp"}, "Unable to write file w.rtp" + charge},
        // 10000 fills the .itp's field and would join the charge-group number before it
        {gluedq, false, typed("1", {"1", "w.top", "w.itp"}), {"w.top", "w.itp"},
         "Unable to write file w.itp: the charge of atom 2 (H), 10000, does not fit its field"},
        // a blank name field of a .pdb, and one with a blank inside, would shift the items of [ atoms ]
        {"structure/water_noname.pdb", false, typed("1", {"1", "w.top", "w.itp"}), {"w.top", "w.itp"},
         "Unable to write file w.itp: the name of atom 1 (O) is empty"},
        {"structure/water_noname.pdb", false, typed("3", {"1", "w.rtp"}), {"w.rtp"},
         "Unable to write file w.rtp: the name of atom 1 (O) is empty"},
        {"structure/water_blankinname.pdb", false, typed("1", {"1", "w.top", "w.itp"}), {"w.top", "w.itp"},
         "Unable to write file w.itp: the name of atom 2 (H), \"H 1\", holds a blank"},
        // names of ten characters fill their columns and run together in [ angles ]
        {"structure/water_longnames.mol2", false, typed("3", {"1", "w.rtp"}), {"w.rtp"},
         "Unable to write file w.rtp: the name of atom 2 (H), \"H000000002\", touches the name of atom 1 (O), "
         "\"O000000001\""},
        // a name of ten characters before a shorter one is the one that touches
        {"structure/water_longname2.mol2", false, typed("3", {"1", "w.rtp"}), {"w.rtp"},
         "Unable to write file w.rtp: the name of atom 2 (H), \"H000000002\", touches the text next to it"},
        // grompp takes ";" for a comment and a line that begins with "#" or "[" for a directive
        {"structure/water_semicolon.pdb", false, typed("1", {"1", "w.top", "w.itp"}), {"w.top", "w.itp"},
         "Unable to write file w.itp: the name of atom 2 (H), \"H;1\", holds a semicolon"},
        {"structure/water.mol2", false, typed("1", {"1", "w.top", "w.itp"}), {"w.top", "w.itp"},
         "Unable to write file w.itp: the atom type of atom 2 (H), \"h;w\", holds a semicolon", {"ow", "h;w", "hw"}},
        {"structure/water.mol2", false, typed("1", {"1", "w.top", "w.itp"}), {"w.top", "w.itp"},
         "Unable to write file w.itp: the atom type of atom 1 (O), \"[ow\", begins its line with \"[\"",
         {"[ow", "hw", "hw"}},
        {"structure/water.mol2", false, typed("1", {"1", "w.top", "w.itp"}), {"w.top", "w.itp"},
         "Unable to write file w.top: the molecule name, \"w;1\", holds a semicolon", {"ow", "hw", "hw"}, "w;1"},
        {"structure/water.mol2", false, typed("1", {"1", "w.top", "w.itp"}), {"w.top", "w.itp"},
         "Unable to write file w.top: the molecule name, \"#w\", begins its line with \"#\"", {"ow", "hw", "hw"},
         "#w"},
    };
    // An earlier file with a second hard link is rewritten in place: it too
    // stays whole.
    for (const bool linked : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + (linked ? " (hard-linked)" : ""));
        Workdir w;
        const std::string input = c.stem + std::filesystem::path(c.fixture).extension().string();
        w.copy_test_file(c.fixture, input);
        write_types(w, c.types);
        for (const auto& t : c.types)
            if (t != "ow" && t != "hw") w.write("LJ_param.dat", w.read("LJ_param.dat") + t + "   1.7683   0.1520\n");
        if (c.atminfo) w.set_ini("ioutatminfo", "1");
        for (const auto& f : c.files) {
            w.write(f, "; earlier " + f + "\n");
            if (linked) std::filesystem::create_hard_link(w.path() + "/" + f, w.path() + "/" + f + ".link");
        }
        const auto before = names_in(w);
        auto r = w.run(then_exit(c.answers), {input});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(has_line(r.out, " Error: " + c.message)) << r.out;
        EXPECT_FALSE(contains(r.out, "Outputting finished!"));
        EXPECT_FALSE(contains(r.out, "have been outputted to atminfo.txt"));
        for (const auto& f : c.files) {
            EXPECT_EQ(w.read(f), "; earlier " + f + "\n") << f;
            if (linked) {
                EXPECT_EQ(w.read(f + ".link"), "; earlier " + f + "\n") << f;
            }
        }
        EXPECT_EQ(names_in(w), before);   // no temporary left, nothing new
        // the start-up and the menu go on
        EXPECT_TRUE(has_line(r.out, " 10 Other functions"));
    }
}

TEST(OutputFields, NumbersAtTheEdgeOfTheirFieldsAreWritten) {
    struct Case {
        std::string fixture;
        bool atminfo;
        std::vector<std::string> answers;
        std::vector<std::pair<std::string, std::string>> lines;   // file, a line it holds
    };
    const std::vector<Case> cases = {
        {"structure/water_edge.mol2",
         false,
         {"2", "w.gro", "4", "w.gjf"},
         {{"w.gro", "    1MOL      H    39999.999   0.074   0.061"},
          {"w.gjf", "H          99999.99000000    0.74260000    0.60800000"}}},
        {"structure/water_edge.mol2",
         false,
         typed("1", {"1", "w.top", "w.itp"}),
         {{"w.itp", "     2     hw         1      MOL     H              2 9999.99999999    1.007941"}}},
        {"structure/water_edge_listing.mol2",
         true,
         typed("3", {"1", "w.rtp"}),
         {{"atminfo.txt", "     1O -999.999   0.087  -0.023  -0.41050     2H      3H "},
          {"atminfo.txt", "     2H    1.917   0.100  -0.010  99.99999     1O "},
          {"atminfo.txt", "     3H 9999.999   0.743   0.608   0.20520     1O "},
          {"w.rtp", "   H           hw        99.99999000      2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        Workdir w;
        w.copy_test_file(c.fixture, "w.mol2");
        write_types(w, {"ow", "hw", "hw"});
        if (c.atminfo) w.set_ini("ioutatminfo", "1");
        auto r = w.run(then_exit(c.answers), {"w.mol2"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(contains(r.out, " Error:")) << r.out;
        for (const auto& [file, line] : c.lines) EXPECT_TRUE(has_line(w.read(file), line)) << file << ": " << line;
    }
}

// A type that fills its ten columns of the .rtp leaves no blank before a
// negative charge; a shorter one does.
TEST(OutputFields, RtpChargeAfterATypeThatFillsItsColumns) {
    for (const std::string type : {"abcdefghij", "abcdefghi"}) {
        SCOPED_TRACE(type);
        Workdir w;
        w.copy_test_file("structure/water.mol2", "w.mol2");
        w.write("LJ_param.dat", w.read("LJ_param.dat") + type + "   1.7683   0.1520\n");
        write_types(w, {type, "hw", "hw"});
        w.write("w.rtp", "; earlier w.rtp\n");
        auto r = w.run(then_exit(typed("3", {"1", "w.rtp"})), {"w.mol2"});
        if (type.size() == 10) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_TRUE(has_line(r.out, " Error: Unable to write file w.rtp: the atom type of atom 1 (O), "
                                        "\"abcdefghij\", touches the charge of atom 1 (O), -0.4105"))
                << r.out;
            EXPECT_EQ(w.read("w.rtp"), "; earlier w.rtp\n");
        } else {
            EXPECT_EQ(r.status, 0) << r.err << r.out;
            EXPECT_TRUE(has_line(w.read("w.rtp"), "   O           abcdefghi -0.41050000      1"));
        }
    }
}

// The console is not a file: its listing shows what the fields hold.
TEST(OutputFields, ConsoleListingKeepsNumbersItsFieldsCannotHold) {
    Workdir w;
    w.copy_test_file("structure/water_far.mol2", "w.mol2");
    auto r = w.run({"0"}, {"w.mol2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, "     3H ********   0.743   0.608   0.20520     1O ")) << r.out;
}

}  // namespace
}  // namespace varnok::test
