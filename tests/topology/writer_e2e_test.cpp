// What the writer puts into the .itp and .rtp: lines by source (library,
// guess, Hessian, none), pairs, impropers, cross terms, summary and warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "tests/topology/topology_support.hpp"

namespace varnok::test {
namespace {

// A small library: specific and wildcard dihedrals, a two-term entry, a
// harmonic entry and one improper.
const char* const test_library =
    "; test library\n"
    "$BOND\n"
    "c3-c3  300.9  1.5375\n"
    "hc-c3  337.3  1.0920\n"
    "\n"
    "$ANGLE\n"
    "hc-c3-hc  39.43  108.35\n"
    "\n"
    "$DIHEDRAL\n"
    "X -c3-c3-X    9    1.40    0.0    3.\n"
    "hc-c3-c3-h1  1  0.40 0.0 -3.\n"
    "hc-c3-c3-h1  1  0.10 180.0 2.\n"
    "\n"
    "$HARM_DIH\n"
    "c3-c3-oh-ho  10.0 -60.0\n"
    "\n"
    "$IMPROPER\n"
    "X -X -c -o   10.5  180.  2.\n"
    "X -X -ca-n   1.1   180.  2.\n"
    "\n";

// Builds a fresh folder with ethanol, its xtb Hessian and the GAFF types, and stores the small
// library under the name bonded_param.dat, so every run started from this folder loads that
// library. The folder is returned by value, so each test that calls this gets its own copy to
// change.
Workdir ethanol_dir() {
    Workdir w;
    w.copy_test_file("hessian/xtb/ethanol/ethanol.mol2", "ethanol.mol2");
    w.copy_test_file("hessian/xtb/ethanol/hessian", "hessian");
    w.write("bonded_param.dat", test_library);
    write_types(w, ethanol_gaff);
    return w;
}

// Runs menu 1 with mode 4 and then menu 3 with mode 4; the empty answers take the default names
// ethanol.itp and ethanol.rtp. The final "0" leaves the program.
TEST(TopologyWriter, LibraryAndGuessedTermsInItpAndRtp) {
    Workdir w = ethanol_dir();
    auto answers = typed("1", {"4", "", ""});
    for (const auto& a : typed("3", {"4", ""})) answers.push_back(a);
    answers.push_back("0");
    auto r = w.run(answers, {"ethanol.mol2"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::string itp = w.read("ethanol.itp");
    auto types = section(itp, "[ atomtypes ]");
    // One column line plus the five types c3, oh, hc, h1 and ho, listed in the order they first
    // appear in the atoms (atoms 1, 3, 4, 7, 9).
    ASSERT_EQ(types.size(), 6u);
    // sigma and epsilon come from the LJ entry c3 1.9080 0.1094: 2*1.9080/2^(1/6)/10 = 0.339967
    // nm, and 0.1094*4.184 = 0.4577296 kJ/mol.
    EXPECT_EQ(types[1], "c3           6    12.010736    0.000000    A      3.399670E-01    4.577296E-01");
    EXPECT_EQ(types[2].substr(0, 10), "oh        ");
    EXPECT_EQ(types[5].substr(0, 10), "ho        ");
    auto atoms = section(itp, "[ atoms ]");
    EXPECT_EQ(atoms[1], "     1     c3         1      MOL     C              1   -0.04180000   12.010736");
    EXPECT_TRUE(contains(itp, "\n; Atomic charges are those loaded from .mol2 file\n[ atoms ]\n"));
    auto bonds = section(itp, "[ bonds ]");
    ASSERT_EQ(bonds.size(), 9u);
    // The library entry c3-c3 300.9 1.5375 becomes 0.15375 nm, and 300.9*836.8 = 251793.1 (kcal to
    // kJ, Angstrom^-2 to nm^-2, times two).
    EXPECT_EQ(bonds[1], "     1        2         1        0.153750     2.517931E+05     ; C-C, prebuilt c3-c3");
    EXPECT_EQ(bonds[2], "     1        4         1        0.109200     2.822526E+05     ; C-H, prebuilt hc-c3");
    // c3-oh is not in the library, so the length is the one measured in the structure and the
    // force constant is the fixed guess 2.5E+05.
    EXPECT_EQ(bonds[5],
              "     2        3         1        0.140851     2.500000E+05     ; C-O (c3-oh) missing and simply guessed");
    auto angles = section(itp, "[ angles ]");
    ASSERT_EQ(angles.size(), 14u);
    // 39.43*8.368 = 329.95 gives the angle constant (kcal to kJ, times two).
    EXPECT_EQ(angles[4],
              "     4        1        5         1       108.350      3.299502E+02     ; H-C-H, prebuilt hc-c3-hc");
    // The missing c3-oh-ho angle also takes its value from the geometry, with the guessed constant
    // 500.
    EXPECT_EQ(angles[13], "     2        3        9         1       108.618      5.000000E+02     ; C-O-H (c3-oh-ho) "
                          "missing and simply guessed");
    auto dih = section(itp, "[ dihedrals ] ; propers");
    // Two column lines, then the harmonic 1-2-3-9, three wildcard O-C-C-H lines, six hc-c3-c3-h1
    // dihedrals with two terms each, and the two missing h1-c3-oh-ho lines.
    ASSERT_EQ(dih.size(), 2u + 1 + 3 + 12 + 2);
    // The $HARM_DIH entry is written as function type 2: 10.0*8.368 = 83.68, with d0 taken from
    // the entry (-60).
    EXPECT_EQ(dih[2], "     1        2        3        9         2       -60.000      8.368000E+01      ; C-C-O-H, "
                      "prebuilt c3-c3-oh-ho");
    // For the wildcard the barrier 1.40 is divided by the path count 9: 1.40/9*4.184 = 0.65084.
    EXPECT_EQ(dih[3], "     3        2        1        4         9         0.000       0.65084    3     ; O-C-C-H, "
                      "prebuilt X-c3-c3-X");
    // the later specific entry wins over the wildcard one, with both its terms
    EXPECT_EQ(dih[6], "     4        1        2        7         9         0.000       1.67360    3     ; H-C-C-H, "
                      "prebuilt hc-c3-c3-h1");
    // Second term of the same specific entry: 0.10*4.184 = 0.4184, with phase 180 and periodicity
    // 2 taken from the -3 and 2 of the two lines.
    EXPECT_EQ(dih[7], "     4        1        2        7         9       180.000       0.41840    2     ; H-C-C-H, "
                      "prebuilt hc-c3-c3-h1");
    // A dihedral type that no entry matches is written with a zero barrier and periodicity 1.
    EXPECT_EQ(dih[19], "     8        2        3        9         9         0.000       0.00000    1     ; H-C-O-H "
                       "(h1-c3-oh-ho) missing");
    // every periodic dihedral gives its end pair once; the harmonic 1-9 gives none
    auto pairs = section(itp, "[ pairs ] ; Yielded based on rotatable dihedrals");
    // One column line plus 11 pairs: the 12 dihedrals minus the harmonic 1-2-3-9.
    ASSERT_EQ(pairs.size(), 12u);
    EXPECT_EQ(pairs[1], "     3        4         1     ; O-C-C-H");
    EXPECT_EQ(pairs[11], "     8        9         1     ; H-C-O-H");
    EXPECT_FALSE(contains(itp, "     1        9         1"));
    EXPECT_TRUE(contains(itp, "\n\n; No improper needs to generate\n"));
    // The missing-type summary lists each type once, even when several bonds share it.
    EXPECT_TRUE(contains(r.out, "\n Missing bond types (equilibrium length comes from current geometry, while force "
                                "constant is arbitrary guessed):\n     1  c3-oh\n     2  c3-h1\n     3  oh-ho\n\n"));
    EXPECT_TRUE(contains(r.out, "\n Missing dihedral types (rotational barriers are set to zero):\n"
                                "     1  h1-c3-oh-ho\n\n No improper term\n"));
    // No Hessian mode ran, so the statistics file is never created.
    EXPECT_FALSE(w.exists("FFderiv.txt"));

    const std::string rtp = w.read("ethanol.rtp");
    // The .rtp lists the masses of the atom types after a note asking the user to move them.
    EXPECT_TRUE(contains(rtp, "; *** Please manually move above atom type definitions to proper place\n\n\n"
                              "c3           12.010736\noh           15.999405\n"));
    EXPECT_TRUE(contains(rtp, "[ bondedtypes ]\n"
                              "; bonds  angles  dihedrals  impropers  all_dihedrals  nrexcl  HH14  RemoveDih\n"
                              "    1       1        9          4           1            3      1       0\n"));
    // rb[3] is the first atom line under the residue head.
    auto rb = section(rtp, "[ MOL ]");
    EXPECT_EQ(rb[3], "   C           c3        -0.04180000      1");
    EXPECT_TRUE(contains(rtp, "\n   C            C             0.153750     2.517931E+05     ; Prebuilt c3-c3\n"));
    EXPECT_TRUE(contains(rtp, "\n   C            O             0.140851     2.500000E+05     ; (c3-oh) missing and "
                              "simply guessed\n"));
    EXPECT_TRUE(contains(rtp, "\n   C         C         O         H          2      -60.000     8.368000E+01     ; "
                              "Prebuilt c3-c3-oh-ho\n"));
    EXPECT_TRUE(contains(rtp, "\n   O         C         C         H          9        0.000     0.65084   3      ; "
                              "Prebuilt X-c3-c3-X\n"));
    // The .rtp carries no [ pairs ] section and no note about pairs.
    EXPECT_FALSE(contains(rtp, "[ pairs ]"));
    EXPECT_FALSE(contains(rtp, "No pair"));
}

// k_method 4 in the ini file makes the Hessian-derived terms carry the "DRIH method" label. The
// same process then also runs mode 6 with atom 3 rigid, writing r.top and r.itp.
TEST(TopologyWriter, HessianTermsAndTheDrihCrossTerm) {
    Workdir w = ethanol_dir();
    w.set_ini("k_method", "4");
    auto answers = typed("1", {"2", "hessian", "", ""});
    for (const auto& a : typed("3", {"2", ""})) answers.push_back(a);
    for (const auto& a : typed("1", {"6", "3", "r.top", "r.itp", "0"})) answers.push_back(a);
    auto r = w.run(answers, {"ethanol.mol2"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::string itp = w.read("ethanol.itp");
    auto bonds = section(itp, "[ bonds ]");
    ASSERT_EQ(bonds.size(), 9u);
    EXPECT_TRUE(contains(bonds[1], "; C-C, DRIH method")) << bonds[1];
    auto cross = section(itp, "[ angles ] ; bond-bond cross term");
    // One column line plus one cross term for each of the 13 angles.
    ASSERT_EQ(cross.size(), 14u);
    EXPECT_EQ(cross[0], ";  atom_i   atom_j   atom_k  functype   r0_ij (nm)  r0_jk (nm)   k (kJ/mol/nm^2)");
    // The two r0 values are the lengths of bonds 2-1 and 1-4 in the current geometry. The k column
    // is left unchecked.
    EXPECT_EQ(cross[1].substr(0, 65), "     2        1        4         3        0.152509    0.108636   ");
    EXPECT_TRUE(contains(cross[1], "     ; C-C-H")) << cross[1];
    auto dih = section(itp, "[ dihedrals ] ; propers");
    // Two column lines plus the 12 dihedrals, each written once in harmonic form.
    ASSERT_EQ(dih.size(), 14u);
    EXPECT_EQ(dih[2].substr(0, 43), "     1        2        3        9         2");
    // Every dihedral is harmonic here, so no pair is produced.
    EXPECT_TRUE(contains(itp, "\n\n; No pair needs to generate\n"));
    EXPECT_FALSE(contains(itp, "improper"));
    EXPECT_TRUE(contains(r.out, " Bond types derived by Hessian:\n     1  c3-c3\n     2  c3-hc\n"));
    EXPECT_TRUE(contains(r.out, " Dihedral types derived by Hessian (represented as harmonic potential):\n"));
    EXPECT_TRUE(contains(r.out, "\n\n No improper term\n\n Values and statistical information of derived harmonic "
                                "force field parametes have been outputted to FFderiv.txt in current folder\n"));
    // the .rtp has no cross term and no pairs
    const std::string rtp = w.read("ethanol.rtp");
    EXPECT_FALSE(contains(rtp, "cross term"));
    // The angle C-C-H in the .rtp carries the derived value, without any cross term.
    EXPECT_TRUE(contains(rtp, "   C         C         H          110.047"));
    // mode 6 with atom 3 rigid: the four angles touching it are derived and get cross terms
    const std::string itp6 = w.read("r.itp");
    // A column line plus the angles 2-3-9, 1-2-3, 3-2-7 and 3-2-8, which are the only ones that
    // touch atom 3.
    EXPECT_EQ(section(itp6, "[ angles ] ; bond-bond cross term").size(), 5u);
    EXPECT_TRUE(contains(itp6, "; C-O, DRIH method"));
    // The C-C bond does not touch atom 3, so the test accepts either non-Hessian label for it.
    EXPECT_TRUE(contains(itp6, "; C-C (c3-c3) missing and simply guessed") ||
                contains(itp6, "; C-C, prebuilt c3-c3"));
    // FFderiv.txt holds the statistics of the last write (mode 6: only the rigid terms)
    const std::string ff = w.read("FFderiv.txt");
    // FFderiv.txt is overwritten by the mode 6 write. c3-oh is evaluated once, for the single C-O
    // bond.
    EXPECT_TRUE(contains(ff, " ***** Statistical information of derived bond types:\n\n     1  Type: c3-oh  Times of "
                             "evaluations:     1\n"))
        << ff;
    // c3-hc bonds do not touch atom 3, so they are absent from the mode 6 statistics.
    EXPECT_FALSE(contains(ff, "c3-hc"));
}

TEST(TopologyWriter, PairsLeaveOutRingClosures) {
    struct Case {
        std::string file;
        int natom;
        std::vector<std::string> absent, present;
    };
    // atoms 1 to n are the ring carbons in each file
    const std::vector<Case> cases = {
        {"topology/cyclobutane.mol2", 12, {"     1        3 ", "     2        4 "}, {}},
        {"topology/cyclopentane.mol2", 15, {"     1        3 ", "     1        4 "}, {}},
        {"hessian/xtb/benzene/benzene.mol2", 12, {}, {"     1        4         1     ; C-C-C-C"}},
    };
    // Each ring gets its own folder. The plain answers load no types file, and mode 1 runs with
    // default names.
    for (const auto& c : cases) {
        Workdir w;
        w.copy_test_file(c.file, "m.mol2");
        // mode 1 needs no library or Hessian, so only the list of pairs is under test.
        auto r = w.run({"1", "1", "0", "1", "", "", "0"}, {"m.mol2"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string itp = w.read("m.itp");
        auto pairs = section(itp, "[ pairs ] ; Yielded based on rotatable dihedrals");
        ASSERT_FALSE(pairs.empty()) << c.file;
        std::string all;
        for (const auto& p : pairs) all += p + "\n";
        // An absent entry is a pair of ring carbons that a dihedral reaches one way round, while
        // the shorter way makes them 1-2 or 1-3 neighbours. Benzene's 1-4 pair is three bonds
        // apart both ways, so it stays.
        for (const auto& a : c.absent) EXPECT_FALSE(contains(all, a)) << c.file << "\n" << all;
        for (const auto& p : c.present) EXPECT_TRUE(contains(all, p + "\n")) << c.file << "\n" << all;
        // one line per end pair
        std::set<std::pair<int, int>> ends;
        // The first two fields are cut at columns 0-5 and 9-14, and stoi skips the leading blanks.
        // A pair reached by two dihedrals, for example both ways round a ring, must still appear
        // only once.
        for (std::size_t k = 2; k < pairs.size(); ++k) {
            int p = std::stoi(pairs[k].substr(0, 6)), q = std::stoi(pairs[k].substr(9, 6));
            EXPECT_TRUE(ends.insert({std::min(p, q), std::max(p, q)}).second) << pairs[k];
        }
    }
}

// Ethynylcyclobutane C1#C2-C3(ring C3 C4 C5 C6), H7 on C1, H8 on C3. The
// angles H7-C1-C2 and C1-C2-C3 are within 1 degree of linear, so the four
// dihedrals H7-C1-C2-C3 and C1-C2-C3-(C4, C6, H8) are not written; their ends
// are 1-4 neighbours all the same, none bonded to the other or sharing a
// partner: (3,7), (1,4), (1,6), (1,8).
const std::vector<std::string> ecb_linear_pairs{"     3        7         1     ; C-C-C-H",
                                                "     1        4         1     ; C-C-C-C",
                                                "     1        6         1     ; C-C-C-C",
                                                "     1        8         1     ; C-C-C-H"};

// Returns the pair lines as a set so they can be compared across files without regard to order.
// The first line (the column header) is dropped when the section is not empty.
std::set<std::string> pair_lines(const std::string& itp) {
    auto p = section(itp, "[ pairs ] ; Yielded based on rotatable dihedrals");
    return {p.begin() + (p.empty() ? 0 : 1), p.end()};
}

// An all-zero diagonal Hessian keeps every derived constant at 0, so only which dihedrals and
// pairs get written matters. Four requests (modes 4, 1, 2, 6) are made in one run.
TEST(TopologyWriter, NearLinearDihedralsKeepTheirPairs) {
    Workdir w;
    w.copy_test_file("topology/ethynylcyclobutane.mol2", "e.mol2");
    w.write("hessian", diagonal_hessian(14));
    write_types(w, ethynylcyclobutane_gaff);
    // shipped library: X-c1-c1-X and X-c1-c3-X are periodic entries
    auto answers = typed("1", {"4", "m4.top", "m4.itp"});
    for (const auto& a : typed("1", {"1", "m1.top", "m1.itp"})) answers.push_back(a);
    for (const auto& a : typed("1", {"2", "hessian", "m2.top", "m2.itp"})) answers.push_back(a);
    for (const auto& a : typed("1", {"6", "1,2", "m6.top", "m6.itp"})) answers.push_back(a);
    answers.push_back("0");
    auto r = w.run(answers, {"e.mol2"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(has_line(r.out, "        4 dihedrals deviate from linear less than 1 degree, they are ignored"));
    // 40 dihedrals minus the 4 near-linear ones leaves 36.
    EXPECT_TRUE(has_line(r.out, " Number of dihedrals:        36"));

    const std::string m4 = w.read("m4.itp");
    // the dihedral terms stay left out
    std::set<std::string> quads;
    const auto dih = section(m4, "[ dihedrals ] ; propers");
    // The first 33 characters hold the four atom numbers. A quadruple written with two terms
    // counts once, so the size is the number of distinct dihedrals.
    for (std::size_t n = 2; n < dih.size(); ++n) quads.insert(dih[n].substr(0, 33));
    EXPECT_EQ(quads.size(), 36u);
    for (const char* q : {"     3        2        1        7", "     1        2        3        4",
                          "     1        2        3        6", "     1        2        3        8"})
        EXPECT_FALSE(quads.count(q)) << q;
    // 24 pairs of the written dihedrals, then the 4 of the near-linear ones
    const std::set<std::string> p4 = pair_lines(m4);
    // The 36 written dihedrals yield 24 distinct end pairs, because several dihedrals share their
    // ends around the ring. The 4 near-linear ones add their own.
    EXPECT_EQ(p4.size(), 24u + 4);
    for (const auto& l : ecb_linear_pairs) EXPECT_TRUE(p4.count(l)) << l << "\n" << m4;
    // mode 1 writes every dihedral in periodic form: the same pairs
    EXPECT_EQ(pair_lines(w.read("m1.itp")), p4);
    // mode 2: harmonic dihedrals only, no pairs at all
    const std::string m2 = w.read("m2.itp");
    EXPECT_TRUE(contains(m2, "\n\n; No pair needs to generate\n"));
    EXPECT_FALSE(contains(m2, "[ pairs ]"));
    // mode 6, C1 and C2 rigid: H7-C1-C2-C3 would come from the Hessian (harmonic), so no pair 3-7
    const std::set<std::string> p6 = pair_lines(w.read("m6.itp"));
    // Only 3-7 is dropped. H7-C1-C2-C3 is the one near-linear dihedral with both middle atoms
    // rigid, so it is the only one that becomes harmonic.
    EXPECT_EQ(p6.size(), p4.size() - 1);
    EXPECT_FALSE(p6.count(ecb_linear_pairs[0]));
    for (std::size_t k = 1; k < ecb_linear_pairs.size(); ++k) EXPECT_TRUE(p6.count(ecb_linear_pairs[k]));

    // A library with X-c1-c1-X periodic and c1-c1-c3-hc harmonic: the pair 1-8
    // goes with the harmonic entry; 1-4 and 1-6 are guessed (periodic).
    w.write("bonded_param.dat", "$BOND\n\n$ANGLE\n\n$DIHEDRAL\nX -c1-c1-X    1    0.00    180.0    2.\n\n"
                                "$HARM_DIH\nc1-c1-c3-hc  10.0 180.0\n\n$IMPROPER\n\n");
    // The library written above replaces the shipped one for this run. c1-c1-c3-hc matches
    // C1-C2-C3-H8 as a harmonic entry, so its pair 1-8 goes away.
    auto r2 = w.run(typed("1", {"4", "", "", "0"}), {"e.mol2"});
    ASSERT_EQ(r2.status, 0) << r2.err << r2.out;
    const std::set<std::string> pl = pair_lines(w.read("e.itp"));
    // One of the 28 pairs is removed, and the other three near-linear pairs remain.
    EXPECT_EQ(pl.size(), p4.size() - 1);
    EXPECT_FALSE(pl.count(ecb_linear_pairs[3]));
    for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(pl.count(ecb_linear_pairs[k])) << ecb_linear_pairs[k];
}

// A trans polyethylene chain of 4 CH2 in a 5.107 Angstrom cell, every
// dihedral from the Hessian (harmonic, d0 the current geometry).
TEST(TopologyWriter, DihedralValuesInAShortCell) {
    // With a diagonal Hessian every dihedral is harmonic with a zero constant. The d0 values are
    // taken from the current geometry, which is the thing under test.
    Workdir w;
    w.copy_test_file("topology/polyethylene.pdb", "pe.pdb");
    w.write("hessian", diagonal_hessian(12));
    write_types(w, {"c3", "hc", "hc", "c3", "hc", "hc", "c3", "hc", "hc", "c3", "hc", "hc"});
    auto r = w.run(typed("1", {"2", "hessian", "", "", "0"}), {"pe.pdb"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::string itp = w.read("pe.itp");
    auto dih = section(itp, "[ dihedrals ] ; propers");
    // Two column lines plus 36 dihedrals. Around each of the 4 C-C bonds there are 3x3 = 9: one
    // CCCC, four HCCC or CCCH, and four HCCH.
    ASSERT_EQ(dih.size(), 2u + 36);
    std::map<std::string, std::string> d0;   // "i j k l" -> d0 as written
    for (std::size_t n = 2; n < dih.size(); ++n) {
        std::istringstream in(dih[n]);
        int i = 0, j = 0, k = 0, l = 0, ft = 0;
        std::string v, semi, names;
        in >> i >> j >> k >> l >> ft >> v >> semi >> semi >> names;
        ASSERT_EQ(ft, 2) << dih[n];
        d0[std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k) + " " + std::to_string(l)] = v;
        // trans chain: C-C-C-C 180, H-C-C-C -+59.63
        std::string el;
        // Reduces "C-C-C-C" style names to the letters C and H, to pick out the kind of dihedral.
        for (std::size_t p = 0; p < names.size(); ++p)
            if (names[p] == 'C' || names[p] == 'H') el += names[p];
        if (el == "CCCC") {
            EXPECT_EQ(v, "180.000") << dih[n];
        } else if (el == "HCCC" || el == "CCCH") {
            // The written value may differ in the last digits between dihedrals, so both
            // magnitudes seen in the statistics are accepted.
            EXPECT_TRUE(v == "59.630" || v == "-59.630" || v == "59.636" || v == "-59.636") << dih[n];
        }
    }
    // the six whose images nearest the second atom are not the bonded ones
    EXPECT_EQ(d0["4 1 10 7"], "180.000");
    EXPECT_EQ(d0["7 4 1 10"], "180.000");
    EXPECT_EQ(d0["2 1 10 7"], "-59.630");
    EXPECT_EQ(d0["3 1 10 7"], "59.630");
    EXPECT_EQ(d0["5 4 1 10"], "59.630");
    EXPECT_EQ(d0["6 4 1 10"], "-59.630");
    const std::string ff = w.read("FFderiv.txt");
    // 16 = four HCCC or CCCH dihedrals around each of the 4 C-C bonds, and 4 is one CCCC per bond.
    EXPECT_TRUE(contains(ff, "  Type: c3-c3-c3-hc  Times of evaluations:    16\n")) << ff;
    EXPECT_TRUE(contains(ff, "   -59.636    59.636 degree\n")) << ff;
    EXPECT_TRUE(contains(ff, "  Type: c3-c3-c3-c3  Times of evaluations:     4\n")) << ff;
    EXPECT_TRUE(contains(ff, " Avg, min, max of d0:   180.000   180.000   180.000 degree\n")) << ff;
}

// The process runs three .itp requests and two .rtp requests in order, so the improper table
// loaded by mode 4 is still there for the later mode 1 writes.
TEST(TopologyWriter, ImpropersAtThreePartnerCentresOfTheTable) {
    Workdir w;
    w.copy_test_file("topology/formaldehyde.mol2", "f.mol2");
    w.write("bonded_param.dat", test_library);
    write_types(w, {"c", "o", "ha", "ha"});
    // mode 1 before any library load has no improper table; mode 4 loads it; mode 1 then uses it
    auto answers = typed("1", {"1", "a.top", "a.itp"});
    for (const auto& a : typed("1", {"4", "b.top", "b.itp"})) answers.push_back(a);
    for (const auto& a : typed("1", {"1", "c.top", "c.itp"})) answers.push_back(a);
    for (const auto& a : typed("3", {"1", "c.rtp"})) answers.push_back(a);
    for (const auto& a : typed("3", {"4", "b.rtp"})) answers.push_back(a);
    answers.push_back("0");
    auto r = w.run(answers, {"f.mol2"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(contains(w.read("a.itp"), "\n\n; No improper needs to generate\n"));
    // The centre carbon is the third atom (2 3 1 4). 10.5*4.184 = 43.932 comes from X -X -c -o.
    EXPECT_TRUE(contains(w.read("b.itp"), "\n\n[ dihedrals ] ; impropers\n"
                                          "; atom_i   atom_j   atom_k   atom_l  functype  phase (Deg.)  kd (kJ/mol)  pn\n"
                                          "     2        3        1        4         4       180.000      43.93200    2"
                                          "     ; O-H-C-H, prebuilt X-X-c-o\n"));
    // Mode 1 lists the improper with blank parameter columns.
    EXPECT_TRUE(contains(w.read("c.itp"), "[ dihedrals ] ; impropers\n"
                                          "; atom_i   atom_j   atom_k   atom_l  functype  phase (Deg.)  kd (kJ/mol)  pn\n"
                                          "     2        3        1        4         4                                 "
                                          "     ; O-H-C-H\n"));
    EXPECT_TRUE(contains(w.read("c.rtp"), "[ impropers ]\n"
                                          ";name_i    name_j    name_k    name_l   funct. phase (Deg.) kd (kJ/mol) pn\n"
                                          "   O         H         C         H         \n"));
    EXPECT_TRUE(contains(w.read("b.rtp"), "\n  O         H         C         H          4    180.000      43.93200   2     ; "
                                          "X-X-c-o\n"));
    // Each write prints its own improper summary: the first mode 1 prints none, the mode 4 prints
    // the types it found, and the later mode 1 prints the involved types.
    EXPECT_TRUE(contains(r.out, " No dihedral term\n\n Involved improper types\n     1  o-ha-c-ha\n"));
    EXPECT_TRUE(contains(r.out, " No dihedral term\n\n No missing improper types\n"));
    EXPECT_TRUE(contains(r.out, " No dihedral term\n\n No improper term\n"));

    // benzene: a centre type of the table whose quadruple is not there gets the guess, recorded once
    Workdir b;
    b.copy_test_file("hessian/xtb/benzene/benzene.mol2", "b.mol2");
    b.write("bonded_param.dat", test_library);
    write_types(b, benzene_gaff);
    auto rb = b.run(typed("1", {"4", "", "", "0"}), {"b.mol2"});
    ASSERT_EQ(rb.status, 0) << rb.err;
    auto imp = section(b.read("b.itp"), "[ dihedrals ] ; impropers");
    // One column line plus one improper for each of the six CH carbons.
    ASSERT_EQ(imp.size(), 7u);
    // ca is a centre type of the table (X -X -ca-n), but no entry fits ca-ca-ca-ha. The guess
    // 1.1*4.184 = 4.6024 is used instead.
    EXPECT_EQ(imp[1], "     2        6        1        7         4       180.000       4.60240    2     ; C-C-C-H, guess "
                      "(same as GAFF X -X -ca-ha)");
    // All six impropers share one type, so the missing list has a single entry.
    EXPECT_TRUE(contains(rb.out, " Missing improper types (using GAFF X -X -ca-ha parameter instead):\n"
                                 "     1  ca-ca-ca-ha\n\n Outputting finished!"));
}

// No library is written here, so the shipped bonded_param.dat is the one used.
TEST(TopologyWriter, CarboxylateImproperFromTheShippedLibrary) {
    // The shipped library takes the carboxylate entry X-o-c-o (1.1 kcal/mol),
    // not the carbonyl one X-X-c-o (10.5 kcal/mol).
    Workdir w;
    w.copy_test_file("topology/acetate.mol2", "acetate.mol2");
    write_types(w, {"c3", "c", "o", "o", "hc", "hc", "hc"});
    auto answers = typed("1", {"4", "", ""});
    for (const auto& a : typed("3", {"4", ""})) answers.push_back(a);
    answers.push_back("0");
    auto r = w.run(answers, {"acetate.mol2"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    auto imp = section(w.read("acetate.itp"), "[ dihedrals ] ; impropers");
    // A column line and the one improper on the carboxyl carbon: 1.1*4.184 = 4.6024.
    ASSERT_EQ(imp.size(), 2u);
    EXPECT_EQ(imp[1], "     1        3        2        4         4       180.000       4.60240    2     ; C-O-C-O, "
                      "prebuilt X-o-c-o");
    EXPECT_TRUE(contains(w.read("acetate.rtp"), "\n  C         O         C         O          4    180.000       "
                                                "4.60240   2     ; X-o-c-o\n"));
}

TEST(TopologyWriter, ModeOneListsInvolvedTypes) {
    Workdir w = ethanol_dir();
    auto answers = typed("1", {"1", "", ""});
    for (const auto& a : typed("3", {"1", ""})) answers.push_back(a);
    answers.push_back("0");
    auto r = w.run(answers, {"ethanol.mol2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string itp = w.read("ethanol.itp");
    // Mode 1 leaves the parameter columns blank: 30 spaces for a bond, 32 for an angle and 33 for
    // a dihedral.
    EXPECT_EQ(section(itp, "[ bonds ]")[1], "     1        2         1" + std::string(30, ' ') + "     ; C-C");
    EXPECT_EQ(section(itp, "[ angles ]")[1], "     2        1        4         1" + std::string(32, ' ') + "     ; C-C-H");
    EXPECT_EQ(section(itp, "[ dihedrals ] ; propers")[2],
              "     1        2        3        9         9" + std::string(33, ' ') + "     ; C-C-O-H");
    // A column line plus all 12 pairs, since mode 1 writes every dihedral in periodic form,
    // including 1-2-3-9.
    EXPECT_EQ(section(itp, "[ pairs ] ; Yielded based on rotatable dihedrals").size(), 13u);
    const std::string rtp = w.read("ethanol.rtp");
    // The .rtp likewise writes only names, padded where the parameters would stand.
    EXPECT_TRUE(contains(rtp, "[ bonds ]\n; name_i       name_j          r0 (nm)    k (kJ/mol/nm^2)\n   C            C         \n"));
    EXPECT_TRUE(contains(rtp, "\n   C         C         O         H         \n"));
    EXPECT_TRUE(contains(r.out, "\n Involved bond types:\n     1  c3-c3\n     2  c3-hc\n     3  c3-oh\n     4  c3-h1\n"
                                "     5  oh-ho\n\n Involved angle types:\n"));
    EXPECT_TRUE(contains(r.out, "\n Involved dihedral types\n     1  c3-c3-oh-ho\n"));
}

// A number of a data file that the topology cannot carry ends the run before
// anything is written, naming the file and line.
TEST(TopologyWriter, UnwritableDataFileNumberEndsTheRunNamingFileAndLine) {
    // Each case holds the file to edit, the text it replaces, the new text, and the start of the
    // error expected on stderr.
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* message;
    };
    // Inf and NaN are rejected as read. 1e308 overflows once it is multiplied by 836.8. A
    // periodicity of 1e5 does not fit the i4 field.
    const Case cases[] = {
        {"bonded_param.dat", "c3-c3  300.9  1.5375", "c3-c3  Inf  1.5375",
         " Error: a number that is not finite (Infinity) in a $BOND line of bonded_param.dat (file "},
        {"bonded_param.dat", "c3-c3  300.9  1.5375", "c3-c3  1e308  1.5375",
         " Error: a number that is not finite after its unit conversion (1e+308) in a $BOND line of bonded_param.dat "
         "(file "},
        {"bonded_param.dat", "X -X -c -o   10.5  180.  2.", "X -X -c -o   10.5  180.  1e5",
         " Error: a number that its output field cannot hold (1e+05 is written as \"****\" in (i4)) in a $IMPROPER "
         "line of bonded_param.dat (file "},
        {"LJ_param.dat", "c3           1.9080   0.1094", "c3           1.9080   NaN   ",
         " Error: a number that is not finite (NaN) in the LJ parameters (file LJ_param.dat, line 32)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        // A new folder for each case, so one broken file never carries over into the next case.
        Workdir w = ethanol_dir();
        std::string text = w.read(c.file);
        ASSERT_NE(text.find(c.from), std::string::npos);
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        w.write(c.file, text);
        auto r = w.run(typed("1", {"4", "", "", "0"}), {"ethanol.mol2"});
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        if (std::string(c.file) == "bonded_param.dat") {
            // The expected line number is one plus the count of newlines before the replaced text.
            const std::string line = std::to_string(std::count(text.begin(), text.begin() + text.find(c.to), '\n') + 1);
            EXPECT_TRUE(contains(r.err, "bonded_param.dat, line " + line + ")")) << r.err;
        }
        EXPECT_FALSE(contains(r.out, "Outputting finished!"));
        // No .itp may exist, because the check comes before anything is written.
        EXPECT_FALSE(w.exists("ethanol.itp"));
    }
}

// Atom 3 has element Un, which has no mass, so the writer still finishes but prints a warning.
TEST(TopologyWriter, WarningForAtomsGrommppWouldRefuse) {
    Workdir w = ethanol_dir();
    w.write("dummy.mol2",
            "@<TRIPOS>MOLECULE\ndummy\n 3 2 0 0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
            "      1 O           0.0000    0.0000    0.0000 O.3     1  UNL1\n"
            "      2 H           0.9600    0.0000    0.0000 H       1  UNL1\n"
            "      3 X          -0.2400    0.9300    0.0000 Un      1  UNL1\n"
            "@<TRIPOS>BOND\n     1     1     2    1\n     2     1     3    1\n");
    // Three types for the three atoms of the dummy molecule, in atom order.
    write_types(w, {"oh", "ho", "hw"});
    auto d = w.run(typed("1", {"1", "", "", "0"}), {"dummy.mol2"});
    ASSERT_EQ(d.status, 0) << d.err;
    // The warning names the atom number and its element, in a fixed-width field.
    EXPECT_TRUE(has_line(d.out, " Warning: Atom      3 (Un) has zero mass, GROMACS will refuse it")) << d.out;
}

}  // namespace
}  // namespace varnok::test
