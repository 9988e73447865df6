/*
 * Tests outchg and loadchg: export writes one line per atom with element, Angstrom coordinates and
 * charge, and loading reads such a file back into the shared state st(). Each test builds ethanol
 * with set_ethanol inside a ScratchRun, which moves into a scratch folder and swaps cin and cout
 * so prompts are answered from a given text and output can be inspected. A successful load sets
 * iatmchg to 5. A failed load either prints a message or throws InputError, leaving charges,
 * coordinates and iatmchg 1 untouched. With ichggeom set to 1, loading also takes the file's
 * coordinates.
 */
#include "nonbonded/chg_file.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/units.hpp"
#include "tests/nonbonded/charge_support.hpp"

namespace varnok {
namespace {

using test::ScratchRun;

// Coordinates match set_ethanol, and the charges run 0.1, -0.2, ... 0.9 so that each one differs
// from the file charges.
const char* const ethanol_chg =
    "C    0.997000   -0.067000   -0.074300  0.1000000000\n"
    "C    2.521900   -0.046300   -0.062100 -0.2000000000\n"
    "O    3.051500    0.399100    1.164700  0.3000000000\n"
    "H    0.637600   -0.472000   -1.016100 -0.4000000000\n"
    "H    0.600400    0.940600    0.044800  0.5000000000\n"
    "H    0.625600   -0.684600    0.739900 -0.6000000000\n"
    "H    2.892100    0.581100   -0.887100  0.7000000000\n"
    "H    2.915600   -1.056500   -0.195400 -0.8000000000\n"
    "H    2.684000    1.268300    1.361100  0.9000000000\n";

// Collects every atom's charge in order so a whole state can be compared with one vector.
std::vector<double> charges() {
    std::vector<double> v;
    for (const auto& a : st().a) v.push_back(a.charge);
    return v;
}

TEST(ChgFile, ExportThenLoadKeepsChargesToTenDecimals) {
    // The single blank answer accepts the default output name, built from the stem of the
    // backslash-separated geometry path.
    ScratchRun run("\n");
    test::set_ethanol("C:\\work\\ethanol.mol2");
    // Atom 1 gets 0.1234567891 - 0.5 = -0.3765432109 and atom 3 gets 0.3703703673 - 0.5 =
    // -0.1296296327, which are the charges checked below.
    for (int i = 1; i <= 9; ++i) st().a[i].charge = 0.1234567891 * i - 0.5;
    const auto before = st().a;
    outchg();
    ASSERT_TRUE(run.dir().exists("ethanol.chg"));
    auto lines = test::lines_of(run.dir().read("ethanol.chg"));
    ASSERT_EQ(lines.size(), 9u);
    // Each coordinate has six decimals and the charge has ten.
    EXPECT_EQ(lines[0], "C     0.997000   -0.067000   -0.074300 -0.3765432109");
    EXPECT_EQ(lines[2], "O     3.051500    0.399100    1.164700 -0.1296296327");
    EXPECT_TRUE(test::has_line(run.out(), " If you press ENTER button directly, ethanol.chg will be outputted to current folder"));
    EXPECT_TRUE(test::has_line(run.out(), " Outputting finished!"));

    for (auto& a : st().a) a.charge = 0;
    loadchg("ethanol.chg");
    for (int i = 1; i <= 9; ++i) {
        // A tolerance of 5e-11 is half a unit in the tenth decimal, which is what writing with ten
        // decimals can lose.
        EXPECT_NEAR(st().a[i].charge, before[i].charge, 5e-11) << i;
        // With ichggeom left as reset_state sets it, loading must keep the coordinates bit for
        // bit.
        EXPECT_EQ(st().a[i].x, before[i].x);
        EXPECT_EQ(st().a[i].z, before[i].z);
    }
    EXPECT_EQ(st().iatmchg, 5);
    EXPECT_TRUE(test::has_line(run.out(), " Loading is successful. Current atom charges:"));
    EXPECT_EQ(test::last_listing(run.out()).size(), 9u);
    // No note about ichggeom may appear when coordinates are not taken.
    EXPECT_EQ(run.out().find("ichggeom"), std::string::npos);
}

TEST(ChgFile, ExportToTypedPath) {
    // The typed path, which contains a blank, is used as given, so no default-named file appears.
    ScratchRun run("sub dir/out.chg\n");
    std::filesystem::create_directory("sub dir");
    test::set_ethanol("ethanol.mol2");
    outchg();
    EXPECT_EQ(test::lines_of(run.dir().read("sub dir/out.chg")).size(), 9u);
    EXPECT_FALSE(run.dir().exists("ethanol.chg"));
}

TEST(ChgFile, IchggeomTakesCoordinatesInAngstrom) {
    ScratchRun run;
    test::set_ethanol("ethanol.mol2");
    st().set.ichggeom = 1;
    const auto before = st().a;
    // Every coordinate shifted by 1 Angstrom.
    std::string text;
    for (const auto& l : test::lines_of(ethanol_chg)) {
        std::istringstream in(l);
        std::string el;
        double x, y, z, q;
        in >> el >> x >> y >> z >> q;
        // std::to_string writes six decimals, so charge 0.9 becomes 0.900000 and still loads as
        // 0.9.
        text += el + " " + std::to_string(x + 1) + " " + std::to_string(y + 1) + " " + std::to_string(z + 1) + " " +
                std::to_string(q) + "\n";
    }
    run.dir().write("moved.chg", text);
    loadchg("moved.chg");
    for (int i = 1; i <= 9; ++i) {
        // The state holds coordinates divided by b2a, as set_ethanol does, so a 1 Angstrom shift
        // must appear as 1/b2a.
        EXPECT_NEAR(st().a[i].x - before[i].x, 1 / units::b2a, 1e-9) << i;
        EXPECT_NEAR(st().a[i].y - before[i].y, 1 / units::b2a, 1e-9) << i;
        EXPECT_NEAR(st().a[i].z - before[i].z, 1 / units::b2a, 1e-9) << i;
    }
    EXPECT_NEAR(st().a[9].charge, 0.9, 1e-12);
    auto lines = test::lines_of(run.out());
    ASSERT_GE(lines.size(), 2u);
    // The replacement note must be the last line of output, preceded by a blank line.
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(),
              " Because \"ichggeom\" in varnok.ini is 1, therefore the current geometry has been replaced with that in .chg file");
}

TEST(ChgFile, ToleratedFiles) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Each variant must still load: lines after the ninth are ignored, elements are not checked
    // against the atoms, a trailing sixth item is skipped, and commas work as separators.
    std::string wrong_elements = ethanol_chg;
    wrong_elements.replace(0, 1, "Fe");
    std::string sixth_item;
    for (const auto& l : test::lines_of(ethanol_chg)) sixth_item += l + " comment\n";
    const Case cases[] = {
        {"extra lines", std::string(ethanol_chg) + "N 0 0 0 7.0\nnot a charge line\n"},
        {"other elements", wrong_elements},
        {"sixth item", sixth_item},
        {"commas", "C,0,0,0,0.1\nC,0,0,0,-0.2\nO 0 0 0 0.3\nH 0 0 0 -0.4\nH 0 0 0 0.5\nH 0 0 0 -0.6\n"
                   "H 0 0 0 0.7\nH 0 0 0 -0.8\nH 0 0 0 0.9\n"},
    };
    for (const auto& c : cases) {
        ScratchRun run;
        test::set_ethanol("ethanol.mol2");
        const auto before = st().a;
        run.dir().write("q.chg", c.text);
        loadchg("q.chg");
        // Exact equality holds because parsing "0.1" yields the same double as the literal.
        EXPECT_EQ(charges(), (std::vector<double>{0.1, -0.2, 0.3, -0.4, 0.5, -0.6, 0.7, -0.8, 0.9})) << c.name;
        EXPECT_EQ(st().a[1].x, before[1].x) << c.name;
        EXPECT_EQ(st().iatmchg, 5) << c.name;
    }
}

TEST(ChgFile, SlashKeepsTheCurrentValues) {
    ScratchRun run;
    test::set_ethanol("ethanol.mol2");
    st().set.ichggeom = 1;
    const auto before = st().a;
    std::string text = ethanol_chg;
    // The first line becomes "C 0.997 /"; the slash ends that line's reading, so y, z and the
    // charge of atom 1 keep their current values.
    text.replace(0, text.find('\n'), "C 0.997 /");
    run.dir().write("q.chg", text);
    loadchg("q.chg");
    EXPECT_NEAR(st().a[1].y, before[1].y, 1e-12);
    EXPECT_NEAR(st().a[1].charge, before[1].charge, 1e-12);
    EXPECT_NEAR(st().a[2].charge, -0.2, 1e-12);
}

TEST(ChgFile, MissingGivenFileChangesNothing) {
    ScratchRun run;
    test::set_ethanol("ethanol.mol2");
    loadchg("nothere.chg");
    // Only this one line may be printed.
    EXPECT_EQ(run.out(), " Cannot find the file!\n");
    EXPECT_EQ(charges(), test::ethanol_file_charges());
    EXPECT_EQ(st().iatmchg, 1);
}

TEST(ChgFile, BlankPathAsksUntilAFileExists) {
    // A missing name, a blank line and a quoted name are each rejected before the real name is
    // accepted, so quotes are not stripped.
    ScratchRun run("nothere.chg\n\n'q.chg'\nq.chg\n");
    test::set_ethanol("ethanol.mol2");
    run.dir().write("q.chg", ethanol_chg);
    loadchg("   ");
    auto lines = test::lines_of(run.out());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], " Please input path of the .chg file containing atomic charges of present system, e.g. D:\\Q-EL\\TAL.chg");
    EXPECT_EQ(test::count_lines(run.out(), " Cannot find the file, input again!"), 3);
    // The long prompt is shown once; each retry prints only the shorter "input again" line.
    EXPECT_EQ(test::count_lines(run.out(), lines[0]), 1);
    EXPECT_NEAR(st().a[9].charge, 0.9, 1e-12);
}

TEST(ChgFile, ShortOrMalformedFilesAreInputErrors) {
    struct Case {
        const char* name;
        std::string text;
        const char* where;
    };
    std::string bad_charge = ethanol_chg;
    bad_charge.replace(bad_charge.find("0.3000000000"), 12, "0.3x");
    std::string bad_coord = ethanol_chg;
    bad_coord.replace(bad_coord.find("2.684000"), 8, "two");
    const Case cases[] = {
        {"eight lines", std::string(ethanol_chg).substr(0, std::string(ethanol_chg).rfind("H ")), "short.chg"},
        {"charge not a number", bad_charge, "line 3"},
        {"coordinate not a number", bad_coord, "line 9"},
        {"empty", "", "short.chg"},
    };
    for (const auto& c : cases) {
        ScratchRun run;
        test::set_ethanol("ethanol.mol2");
        run.dir().write("short.chg", c.text);
        try {
            loadchg("short.chg");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << c.name << ": " << e.what();
        }
        // A failed load leaves iatmchg at 1.
        EXPECT_EQ(st().iatmchg, 1) << c.name;
    }
}

// A charge must be finite and fit [ atoms ]; kept coordinates must be finite.
TEST(ChgFile, NumbersTheTopologyCannotCarryAreInputErrors) {
    struct Case {
        const char* name;
        const char* find;      // replaced in ethanol_chg
        const char* by;
        int ichggeom;
        const char* piece;     // of the message
    };
    // Charges must fit the f11.8 field, so 1e10 and -10 fail; coordinates are checked only when
    // ichggeom is 1.
    const Case cases[] = {
        {"Inf charge", "0.3000000000", "Inf", 0,
         "a number that is not finite (Infinity) in the charge of atom 3 from the .chg file (file q.chg, line 3)"},
        {"NaN charge", "0.3000000000", "nan", 0, "not finite (NaN) in the charge of atom 3"},
        {"1e10 charge", "0.3000000000", "1e10", 0,
         "(1e+10 is written as \"***********\" in (f11.8)) in the charge of atom 3 from the .chg file "
         "(file q.chg, line 3)"},
        {"-10 charge", "-0.8000000000", "-10", 0,
         "(-10 is written as \"***********\" in (f11.8)) in the charge of atom 8"},
        {"kept NaN coordinate", "2.684000", "nan", 1,
         "a number that is not finite (NaN) in the x coordinate of atom 9 from the .chg file (file q.chg, line 9)"},
        {"kept -inf coordinate", "1.361100", "-inf", 1, "not finite (-Infinity) in the z coordinate of atom 9"},
    };
    for (const auto& c : cases) {
        ScratchRun run;
        test::set_ethanol("ethanol.mol2");
        st().set.ichggeom = c.ichggeom;
        const auto before = st().a;
        std::string text = ethanol_chg;
        text.replace(text.find(c.find), std::string(c.find).size(), c.by);
        run.dir().write("q.chg", text);
        try {
            loadchg("q.chg");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.piece), std::string::npos) << c.name << ": " << e.what();
        }
        // A rejected file changes no charge and no coordinate, even on lines before the faulty
        // one.
        EXPECT_EQ(charges(), test::ethanol_file_charges()) << c.name;
        EXPECT_EQ(st().a[9].x, before[9].x) << c.name;
        EXPECT_EQ(st().iatmchg, 1) << c.name;
    }
    // Coordinates that are not kept are not looked at.
    ScratchRun run;
    test::set_ethanol("ethanol.mol2");
    std::string text = ethanol_chg;
    // The NaN is in the x coordinate, which is ignored here because ichggeom stays off, so the
    // load succeeds.
    text.replace(text.find("2.684000"), 8, "nan");
    run.dir().write("q.chg", text);
    loadchg("q.chg");
    EXPECT_NEAR(st().a[9].charge, 0.9, 1e-12);
    EXPECT_EQ(st().iatmchg, 5);
}

}  // namespace
}  // namespace varnok
