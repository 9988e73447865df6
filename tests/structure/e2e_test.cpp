// The structure road through the built program: start-up, listing, .gro and .gjf choices.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.hpp"

namespace varnok::test {
namespace {

// Matches piece anywhere in text, across line ends too, so a whole multi-line block such as the
// atom listing can be checked in one call.
bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST(StructureRun, PdbPerceptionListingAndExports) {
    Workdir w;
    // The input sits in a subfolder, while the default export names checked below are expected in
    // the work folder itself, so the default name must drop the input's folder.
    w.copy_test_file("structure/ethanol.pdb", "sub/ethanol.pdb");
    // Scripted answers: 2 and an empty path take the default .gro name, 4 and an empty path take
    // the default .gjf name, and 0 ends the run.
    auto r = w.run({"2", "", "4", "", "0"}, {"sub/ethanol.pdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& o = r.out;
    EXPECT_TRUE(has_line(o, " Loading atom information from .pdb file..."));
    EXPECT_TRUE(has_line(o, " Generating connectivity matrix..."));
    EXPECT_TRUE(has_line(o, " Generating neighbouring list..."));
    // Compared as one block, so the row order, the column widths and the blank after each bonded
    // atom all have to match.
    const std::string listing =
        " Loaded information and connectivity (coordinates in Angstrom):\n"
        "   Atom     X       Y       Z      Charge    Bonds to\n"
        "     1C    0.997  -0.067  -0.074   0.00000     2C      4H      5H      6H \n"
        "     2C    2.522  -0.046  -0.062   0.00000     1C      3O      7H      8H \n"
        "     3O    3.051   0.399   1.165   0.00000     2C      9H \n"
        "     4H    0.638  -0.472  -1.016   0.00000     1C \n"
        "     5H    0.600   0.941   0.045   0.00000     1C \n"
        "     6H    0.626  -0.685   0.740   0.00000     1C \n"
        "     7H    2.892   0.581  -0.887   0.00000     2C \n"
        "     8H    2.916  -1.056  -0.195   0.00000     2C \n"
        "     9H    2.684   1.268   1.361   0.00000     3O \n";
    // The whole output is printed on failure, so a drifted column can be seen next to the expected
    // block.
    EXPECT_TRUE(contains(o, listing)) << o;
    // Ethanol has 8 bonds: C1–C2, C2–O3, O3–H9 and five C–H.
    EXPECT_TRUE(has_line(o, " Number of bonds:         8"));
    // Angles are counted per centre atom as n(n−1)/2 over its n neighbours: C1 and C2 each have 4,
    // giving 6 apiece, and O3 has 2, giving 1, so 6+6+1 = 13.
    EXPECT_TRUE(has_line(o, " Number of angles:        13"));
    // Dihedrals around C1–C2 pair C1's 3 other neighbours with C2's 3 others, giving 9, and around
    // C2–O3 C2's 3 others pair with H9, giving 3, so 12 in all.
    EXPECT_TRUE(has_line(o, " Number of dihedrals:        12"));
    EXPECT_TRUE(has_line(o, " Input the path of .gro file to export, e.g. D:\\Dorvy.gro"));
    // The default file name comes from the input's base name, ethanol, with the new extension.
    EXPECT_TRUE(has_line(o, " If you press ENTER button directly, ethanol.gro will be outputted to current folder"));
    EXPECT_TRUE(has_line(o, " Input the path of .gjf file to export, e.g. D:\\Dorvy.gjf"));
    EXPECT_TRUE(has_line(o, " If you press ENTER button directly, ethanol.gjf will be outputted to current folder"));
    EXPECT_TRUE(has_line(o, " Note: The formal bonds in the .gjf file are all set to 1.0"));
    // The note must come right before the closing line, so it is printed once after the file is
    // written and not per atom.
    EXPECT_TRUE(contains(o, " Note: The formal bonds in the .gjf file are all set to 1.0\n Outputting finished!\n"));
    ASSERT_TRUE(w.exists("ethanol.gro"));
    ASSERT_TRUE(w.exists("ethanol.gjf"));
    auto gro = lines_of(w.read("ethanol.gro"));
    EXPECT_EQ(gro[0], "ethanol");
    // In .gro, index 0 is the title and index 1 the atom count, so index 2 is atom 1; coordinates
    // are in nm to three places, and 0.997 Å gives 0.100 while −0.067 and −0.074 Å both round to
    // −0.007.
    EXPECT_EQ(gro[2], "    1MOL      C    1   0.100  -0.007  -0.007");
    auto gjf = lines_of(w.read("ethanol.gjf"));
    // With the route at index 0 (as the periodic case shows), index 5 is atom 1, in Angstrom to
    // eight places.
    EXPECT_EQ(gjf[5], " C             0.99700000   -0.06700000   -0.07400000");
    // After the nine atom lines and a blank line, the connectivity starts with atom 1: its
    // neighbours 2, 4, 5 and 6, each with order 1.0, as the note promises.
    EXPECT_EQ(gjf[15], "       1       2  1.0000       4  1.0000       5  1.0000       6  1.0000");
}

// The .gjf writes the element symbol for a name that is not one word, as it
// does for one that does not spell its element.
TEST(StructureRun, GjfWritesTheSymbolForANameWithABlank) {
    Workdir w;
    w.copy_test_file("structure/water_blankinname.pdb", "w.pdb");
    // The path w.gjf is typed here instead of taking the default.
    auto r = w.run({"4", "w.gjf", "0"}, {"w.pdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, " Outputting finished!")) << r.out;
    auto gjf = lines_of(w.read("w.gjf"));
    // At least 8 lines, so the atom lines at indices 5 and 6 can be read without running off the
    // end.
    ASSERT_GE(gjf.size(), 8u);
    EXPECT_EQ(gjf[5], " O             0.95800000    0.08700000   -0.02300000");
    // The two atom lines differ in their leading blank, so these exact strings pin the name field
    // written for each atom.
    EXPECT_EQ(gjf[6], "H              1.91700000    0.10000000   -0.01000000");
}

TEST(StructureRun, PeriodicPdbBondsAcrossTheFace) {
    Workdir w;
    // a water molecule split by the x face of a 10 Angstrom box
    w.write("box.pdb",
            "CRYST1   10.000   10.000   10.000  90.00  90.00  90.00 P 1           1\n"
            "ATOM      1  OW  SOL     1       0.100   5.000   5.000  1.00  0.00           O\n"
            "ATOM      2  HW1 SOL     1       9.340   5.100   5.000  1.00  0.00           H\n"
            "ATOM      3  HW2 SOL     1       0.340   5.930   5.000  1.00  0.00           H\n");
    // The .gjf export runs first, then the .gro export; each is given an explicit path.
    auto r = w.run({"4", "out.gjf", "2", "out.gro", "0"}, {"box.pdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The CRYST1 side of 10 Å becomes the first cell vector along x.
    EXPECT_TRUE(has_line(r.out, " Cell vector 1,  X=   10.00000  Y=    0.00000  Z=    0.00000  Norm:   10.00000"));
    // O at x=0.1 and HW1 at x=9.34 are 9.24 Å apart directly but 10−9.34+0.1 = 0.76 Å apart across
    // the face, so the bond to atom 2 exists only through the periodic image; HW2 is
    // sqrt(0.24²+0.93²) ≈ 0.96 Å away inside the box.
    EXPECT_TRUE(has_line(r.out, "     1O    0.100   5.000   5.000   0.00000     2H      3H "));
    // The single H–O–H angle needs both O–H bonds, one of them across the face.
    EXPECT_TRUE(has_line(r.out, " Number of angles:         1"));
    EXPECT_TRUE(has_line(r.out, " Note: This is a periodic system, the current connectivity is not written to the .gjf "
                                "file in this case. Because the bonds crossing cell boundary will be regarded as "
                                "intracell bonds in GaussView and disturbing the structure map"));
    auto gjf = lines_of(w.read("out.gjf"));
    EXPECT_EQ(gjf[0], "#P B3LYP/6-31G*");
    EXPECT_EQ(gjf[8], "Tv   10.000000    0.000000    0.000000");
    // The fixed line count leaves no room for a connectivity block, in line with the note above.
    ASSERT_EQ(gjf.size(), 13u);
    auto gro = lines_of(w.read("out.gro"));
    EXPECT_EQ(gro[0], "box");
    // HW1 keeps its read position, 9.34 Å as 0.934 nm, and is not moved next to its oxygen; its
    // .pdb name is kept.
    EXPECT_EQ(gro[3], "    1MOL    HW1    2   0.934   0.510   0.500");
    // The .gro box line gives the 10 Å cube as 1.0 nm sides in the nine-field form, with the
    // off-diagonal terms zero.
    EXPECT_EQ(gro.back(), "   1.00000   1.00000   1.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000");
}

TEST(StructureRun, BondcritFileAppliesToPdbButNotMol2) {
    for (const std::string file : {"water.pdb", "water.mol2"}) {
        Workdir w;
        w.copy_test_file("structure/" + file);
        // The ';' line is a comment and is not counted; the one O–H criterion left is loaded and,
        // by the expectation below, rules out the water's O–H bonds.
        w.write("bondcrit.dat", "; O-H bonds never\nO H 0 0.5\n");
        auto r = w.run({"0"}, {file});
        ASSERT_EQ(r.status, 0) << r.err;
        // The load message is preceded by an empty line and counts only the criterion line, not
        // the comment.
        EXPECT_TRUE(contains(r.out, "\n\n    1 custom criteria for determining bonding are loaded from bondcrit.dat\n"));
        // The .pdb bonds come from distances and obey the criterion, so none remain; the .mol2
        // keeps the 2 bonds of its bond section.
        EXPECT_TRUE(has_line(r.out, file == "water.pdb" ? " Number of bonds:         0" : " Number of bonds:         2"));
    }
}

// Bond criteria that are not finite end the run before any bond is perceived.
TEST(StructureRun, BondCriteriaThatAreNotFiniteEndTheRun) {
    struct Case {
        // bondcrit_dat is the whole bondcrit.dat text, ini_value goes to the bondcrit= setting,
        // and message is the text expected on stderr.
        std::string bondcrit_dat, ini_value, message;
    };
    const Case cases[] = {
        {"C  C  0.0  nan\n", "1.15",
         " Error: a number that is not finite (NaN) in the upper bound of the bond criterion (file bondcrit.dat, line 1)"},
        {"", "nan", " Error: a number that is not finite (NaN) in the setting \"bondcrit=\" of varnok.ini"},
        {"", "inf", " Error: a number that is not finite (Infinity) in the setting \"bondcrit=\" of varnok.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Workdir w;
        w.copy_test_file("structure/benzene.pdb");
        w.write("bondcrit.dat", c.bondcrit_dat);
        w.set_ini("bondcrit", c.ini_value);
        auto r = w.run({"0"}, {"benzene.pdb"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        // No bond count is printed, so the run stops before bonds are perceived.
        EXPECT_FALSE(contains(r.out, "Number of bonds")) << r.out;
    }
}

TEST(StructureRun, BadStructuresStop) {
    struct Case {
        std::string name, text, line;   // line: the fatal stop's message; empty for an input error
    };
    const Case cases[] = {
        {"x.pdb", "ATOM      1  XX  MOL     1       0.000   0.000   0.000\n",
         " Error: Unable to determine element for atom     1! Please guarantee that this file records element "
         "information!"},
        {"x.mol2", "@<TRIPOS>MOLECULE\nx\n 1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n 1 D 0 0 0 Du\n",
         " Error: Unable to recognize element for atom     1 (Du)"},
        {"y.mol2", "@<TRIPOS>MOLECULE\nx\n 2 1\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n 1 C 0 0 0 C\n 2 C 1 0 0 C\n"
                   "@<TRIPOS>BOND\n 1 1 2 AR\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir w;
        w.write(c.name, c.text);
        // The one empty answer is the ENTER that the fatal message asks for.
        auto r = w.run({""}, {c.name});
        EXPECT_NE(r.status, 0);   // a fatal stop fails as an input error does
        // The two fatal stops print their message to standard output; the input error goes to
        // stderr and names file and line.
        if (!c.line.empty())
            EXPECT_TRUE(has_line(r.out, c.line)) << r.out;
        else
            EXPECT_TRUE(contains(r.err, "y.mol2, line 10")) << r.err;
        // No stop of either kind reaches the angle and dihedral step.
        EXPECT_FALSE(contains(r.out, "Generating angles and dihedrals"));
    }
}

// The same topology request writes the .itp of the sound file and nothing for
// the file whose charge is NaN.
TEST(StructureRun, Mol2WithANanChargeEndsBeforeAnythingIsWritten) {
    const std::vector<std::string> request = {"1", "1", "0", "1", "", "", "0"};   // UFF types, no bonded terms
    Workdir w;
    w.copy_test_file("structure/ethanol.mol2");
    // The untouched file first proves that the same answers write ethanol.itp, so the failure
    // below can only come from the changed charge.
    auto good = w.run(request, {"ethanol.mol2"});
    ASSERT_EQ(good.status, 0) << good.err;
    ASSERT_TRUE(has_line(good.out, " Outputting finished!"));
    ASSERT_TRUE(w.exists("ethanol.itp"));

    Workdir v;
    v.copy_test_file("structure/ethanol.mol2");
    std::string text = v.read("ethanol.mol2");
    const std::size_t at = text.find("0.2094");   // the charge of atom 9, on line 16
    ASSERT_NE(at, std::string::npos);
    v.write("ethanol.mol2", text.replace(at, 6, "nan"));
    auto r = v.run(request, {"ethanol.mol2"});
    // Exit status 1, the message naming atom 9, file and line, and neither ethanol.itp nor
    // ethanol.top written: the check ends the run before any output file is opened.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, " Error: a number that is not finite (NaN) in the charge of atom 9 in the .mol2 file "
                                "(file ethanol.mol2, line 16)"))
        << r.err;
    EXPECT_FALSE(contains(r.out, "Outputting finished!"));
    EXPECT_FALSE(v.exists("ethanol.itp"));
    EXPECT_FALSE(v.exists("ethanol.top"));
}

TEST(StructureRun, UnwritableExportPathIsNotReportedAsDone) {
    Workdir w;
    w.copy_test_file("structure/water.mol2");
    // Both export paths point into a folder that does not exist.
    auto r = w.run({"2", "no/such/folder/w.gro", "4", "no/such/folder/w.gjf", "0"}, {"water.mol2"});
    // The run ends with status 1, and neither the closing line nor the .gjf bond note is printed,
    // so a failed open is not reported as done.
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(contains(r.out, "Outputting finished!"));
    EXPECT_FALSE(contains(r.out, "Note: The formal bonds"));
}

// The five columns of the .gro name field cut a longer name: said once, and
// only then.
TEST(StructureRun, GroNoteWhenAtomNamesAreCut) {
    const std::string note = " Note: Atom names longer than 5 characters are cut to 5 in the .gro file; grompp will "
                             "warn that they differ from the topology";
    struct Case {
        const char* fixture;
        const char* line;   // the .gro line of atom 2
        bool cut;
    };
    // The names of water.mol2 and ethanol.pdb fit in five columns, so no note is expected; in
    // water_longnames.mol2 atom 2's name is cut to H0000.
    const Case cases[] = {
        {"structure/water.mol2", "    1MOL      H    2   0.192   0.010  -0.001", false},
        {"structure/ethanol.pdb", "    1MOL      C    2   0.252  -0.005  -0.006", false},
        {"structure/water_longnames.mol2", "    1MOL  H0000    2   0.192   0.010  -0.001", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Workdir w;
        // copy_test_file returns the name the copy has in the work folder, and that name is passed
        // as the input.
        const std::string input = w.copy_test_file(c.fixture);
        auto r = w.run({"2", "w.gro", "0"}, {input});
        ASSERT_EQ(r.status, 0) << r.err;
        // Index 3 of the .gro is atom 2, after the title, the count and atom 1.
        EXPECT_EQ(lines_of(w.read("w.gro"))[3], c.line);
        // The note must sit right before the closing line, so it is printed after all atoms are
        // written.
        const std::size_t at = r.out.find(note + "\n Outputting finished!\n");
        EXPECT_EQ(at != std::string::npos, c.cut) << r.out;
        if (c.cut) {
            EXPECT_EQ(r.out.find(note, at + 1), std::string::npos);   // once, not per atom
        }
    }
}

}  // namespace
}  // namespace varnok::test
