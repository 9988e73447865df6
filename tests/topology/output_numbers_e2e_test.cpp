// Numbers that the program computes (force constants, lengths, angles,
// Hessian elements, statistics) and that their fields in an output file cannot
// hold: the file is refused whatever writer formats them, the earlier files
// stay, and the run ends with status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "tests/topology/topology_support.hpp"

namespace varnok::test {
namespace {

// Water with the coordinates (Angstrom) of its two hydrogens given as typed.
std::string water(const std::string& h2, const std::string& h3) {
    return "@<TRIPOS>MOLECULE\nwater\n 3 2 0 0 0\nSMALL\nGASTEIGER\n\n@<TRIPOS>ATOM\n"
           "      1 O     0.9583    0.0867   -0.0234 O.3     1  HOH1       -0.4105\n"
           "      2 H     " + h2 + " H       0  HOH0        0.2052\n"
           "      3 H     " + h3 + " H       0  HOH0        0.2052\n"
           "@<TRIPOS>BOND\n     1     1     2    1\n     2     1     3    1\n";
}

// An xtb hessian of water: 0.5 on the diagonal, the first off-diagonal pair
// set to offdiag.
std::string water_hessian(const std::string& offdiag) {
    std::string t = "$hessian\n";
    for (int i = 0; i < 9; ++i) {
        for (int j = 0; j < 9; ++j)
            t += " " + ((i == 0 && j == 1) || (i == 1 && j == 0) ? offdiag : i == j ? "0.5" : "0.0");
        t += "\n";
    }
    return t;
}

// The error line as a pattern: "{n}" stands for any number.
bool matches(const std::string& line, const std::string& pattern) {
    std::string re;
    for (char c : pattern) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    re = std::regex_replace(re, std::regex(R"(\\\{n\\\})"), "[-+.0-9e]+");
    return std::regex_match(line, std::regex(re));
}

std::string error_line(const std::string& out) {
    for (const auto& l : lines_of(out))
        if (l.rfind(" Error:", 0) == 0) return l;
    return "(no error line)";
}

std::vector<std::string> scaled(const std::string& term, const std::string& factor, std::vector<std::string> rest) {
    std::vector<std::string> v{"-2", term, factor, "0"};
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

TEST(OutputNumbers, ComputedNumbersTheirFieldsCannotHoldStopTheWrite) {
    struct Case {
        const char* what;
        std::string mol2;                   // ethanol from the xtb test data when empty
        std::string hessian;                // its xtb hessian when empty
        const char* method;                 // k_method of varnok.ini
        std::vector<std::string> answers;   // then 0 ends the run
        std::vector<std::string> files;     // written before, must stay
        std::string error;                  // the message after " Error: "
    };
    const std::vector<std::string> top = {"w.top", "w.itp", "FFderiv.txt"};
    const std::vector<std::string> guessed = typed("1", {"4", "w.top", "w.itp"});
    const std::vector<std::string> derived = typed("1", {"2", "hessian", "w.top", "w.itp"});
    const std::string diagonal = water_hessian("0.0");
    const std::string h2 = "1.9174    0.1003   -0.0104", h3 = "0.6564    0.7426    0.6080";
    const auto h3_at = [](const std::string& x) { return x + "    0.7426    0.6080"; };
    const std::vector<Case> cases = {
        {"Hessian bond force constant in the .itp", "", "", "2", scaled("1", "1e100", derived), top,
         "Unable to write file w.itp: the number {n} does not fit its field (e14.6) in the line "
         "\"     1        2         1        0.152509     {n}\""},
        {"Hessian angle force constant in the .itp", "", "", "2", scaled("2", "1e100", derived), top,
         "Unable to write file w.itp: the number {n} does not fit its field (e14.6) in the line "
         "\"     2        1        4         1       110.047      {n}\""},
        {"Hessian bond force constant in the .rtp", "", "", "2",
         scaled("1", "1e100", typed("3", {"2", "hessian", "w.rtp"})), {"w.rtp", "FFderiv.txt"},
         "Unable to write file w.rtp: the number {n} does not fit its field (e14.6) in the line "
         "\"   C            C             0.152509     {n}\""},
        {"guessed r0 of atoms 1e7 Angstrom apart", water(h2, h3_at("1.0E+07")), diagonal, "2", guessed, top,
         "Unable to write file w.itp: the number 999999.904 does not fit its field (f12.6) in the line "
         "\"     1        3         1    ************\""},
        {"guessed r0 that is not finite", water(h2, h3_at("1.0E+200")), diagonal, "2", guessed, top,
         "Unable to write file w.itp: the number Infinity is not a finite number (field f12.6) in the line "
         "\"     1        3         1        Infinity\""},
        {"guessed a0 of two atoms in one place", water("0.9583    0.0867   -0.0234", h3), diagonal, "2", guessed, top,
         "Unable to write file w.itp: the number NaN is not a finite number (field f10.3) in the line "
         "\"     2        1        3         1           NaN\""},
        {"DRIH cross term r0 joined to the one before", water(h2, h3_at("100010.0")), diagonal, "4", derived, top,
         "Unable to write file w.itp: the number 10000.9042 fills its field (f12.6) and joins the text before it "
         "in the line \"     2        1        3         3        0.09592810000.904170\""},
        {"FFderiv.txt force constant", "", "", "2", scaled("1", "1e10", derived), top,
         "Unable to write file FFderiv.txt: the number {n} does not fit its field (f12.2) in the line "
         "\" Avg, min, max of k: ************\""},
        {"FFderiv.txt r0 joined to its label", water(h2, h3_at("100000.6564")), diagonal, "2", derived, top,
         "Unable to write file FFderiv.txt: the number 50000.3287 fills its field (f12.6) and joins the text "
         "before it in the line \" Avg, min, max of r0:50000.328694\""},
        {"Hessian export element", water(h2, h3), water_hessian("1e30"), "2",
         {"10", "1", "hessian", "h.txt", "0"}, {"h.txt"},
         "Unable to write file h.txt: the number 1e+30 does not fit its field (f20.12) in the line "
         "\"     1(O ):X     1(O ):Y********************\""},
        {"param.txt force constant", "", "", "2", scaled("1", "1e100", {"6", "hessian", "2"}), {"param.txt"},
         "Unable to write file param.txt: the number {n} does not fit its field (f15.3) in the line "
         "\"     1        1C      2C         1.525089   ***************\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workdir w;
        if (c.mol2.empty()) {
            w.copy_test_file("hessian/xtb/ethanol/ethanol.mol2", "m.mol2");
            w.copy_test_file("hessian/xtb/ethanol/hessian", "hessian");
            write_types(w, ethanol_gaff);
        } else {
            w.write("m.mol2", c.mol2);
            w.write("hessian", c.hessian);
            write_types(w, {"oh", "hw", "hw"});   // no library bond or angle: guessed in mode 4
        }
        w.set_ini("k_method", c.method);
        for (const auto& f : c.files) w.write(f, "; earlier " + f + "\n");
        const auto before = names_in(w);
        std::vector<std::string> answers = c.answers;
        answers.push_back("0");
        auto r = w.run(answers, {"m.mol2"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(matches(error_line(r.out), " Error: " + c.error)) << error_line(r.out);
        EXPECT_FALSE(contains(r.out, "Outputting finished!"));
        EXPECT_FALSE(contains(r.out, "have been exported to param.txt"));
        for (const auto& f : c.files) EXPECT_EQ(w.read(f), "; earlier " + f + "\n") << f;
        EXPECT_EQ(names_in(w), before);   // no temporary left, nothing new
        EXPECT_TRUE(has_line(r.out, " 10 Other functions"));   // the menu goes on
    }
}

// The atom lines of a .gro and atminfo.txt are read by their columns: a
// number that fills its field and touches the one before is written.
TEST(OutputNumbers, NumbersThatTouchAreWrittenInLinesReadByColumns) {
    Workdir w;
    w.write("m.mol2", water("1.9174    0.1003   -0.0104", "0.6564 -999.999    0.6080"));
    w.set_ini("ioutatminfo", "1");
    auto r = w.run({"2", "w.gro", "0"}, {"m.mol2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(error_line(r.out), "(no error line)");
    EXPECT_TRUE(has_line(w.read("w.gro"), "    1MOL      H    3   0.066-100.000   0.061"));
    EXPECT_TRUE(has_line(w.read("atminfo.txt"), "     3H    0.656-999.999   0.608   0.20520     1O "));
}

}  // namespace
}  // namespace varnok::test
