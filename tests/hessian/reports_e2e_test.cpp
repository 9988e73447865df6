// Main-menu choices 5 and 6 run by the built program on ethanol with its xtb
// Hessian: param.txt agrees with the per-term report, the method and scale
// menus change the numbers, and an early end of input is an input error.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

using namespace varnok::test;

namespace {

struct Row {
    std::string term;   // atom indices joined by ","
    std::string kj;     // the kJ/mol column as printed
};

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

// Rows of an all-term table: "n a(sym) b(sym) ... value kJ kcal". Symbols are
// glued to the indices ("1C", "9H").
std::vector<Row> table_rows(const std::string& text) {
    std::vector<Row> rows;
    int natm = 0;
    for (const auto& l : lines_of(text)) {
        if (l.rfind(" Number of bonds:", 0) == 0) natm = 2;
        else if (l.rfind(" Number of angles:", 0) == 0) natm = 3;
        else if (l.rfind(" Number of dihedrals:", 0) == 0) natm = 4;
        const auto w = words(l);
        if (natm == 0 || w.size() != static_cast<std::size_t>(natm + 4)) continue;
        if (w[0].find_first_not_of("0123456789") != std::string::npos) continue;
        if (!isdigit(static_cast<unsigned char>(w[1].front())) || !isalpha(static_cast<unsigned char>(w[1].back()))) continue;
        Row r;
        for (int i = 1; i <= natm; ++i) {
            std::string idx;
            for (char c : w[static_cast<std::size_t>(i)])
                if (isdigit(static_cast<unsigned char>(c))) idx += c;
            r.term += (i > 1 ? "," : "") + idx;
        }
        r.kj = w[static_cast<std::size_t>(natm + 2)];
        rows.push_back(r);
    }
    return rows;
}

// kJ values of the per-term report, in typed order.
std::vector<std::string> report_kj(const std::string& text) {
    std::vector<std::string> v;
    for (const auto& l : lines_of(text))
        if (l.rfind(" Force constant:", 0) == 0) v.push_back(words(l)[4]);
    return v;
}

Workdir ethanol_dir(const std::string& method) {
    Workdir w;
    w.copy_test_file("methods/ethanol.mol2");
    w.copy_test_file("methods/ethanol.hessian", "hessian");
    w.set_ini("k_method", method);
    return w;
}

class ReportsE2E : public ::testing::TestWithParam<std::string> {};

TEST_P(ReportsE2E, ParamTxtAgreesWithPerTermReport) {
    Workdir w = ethanol_dir(GetParam());
    auto first = w.run({"6", "hessian", "2", "0"}, {"ethanol.mol2"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    ASSERT_TRUE(has_line(first.out, " Done! Parameters have been exported to param.txt in current folder"));
    const auto rows = table_rows(w.read("param.txt"));
    ASSERT_EQ(rows.size(), 8u + 13u + 12u) << w.read("param.txt");

    std::vector<std::string> answers{"5", "hessian"};
    for (const auto& r : rows) answers.push_back(r.term);
    answers.insert(answers.end(), {"q", "0"});
    auto second = w.run(answers, {"ethanol.mol2"});
    ASSERT_EQ(second.status, 0) << second.err;
    const auto kj = report_kj(second.out);
    ASSERT_EQ(kj.size(), rows.size()) << second.out;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        EXPECT_EQ(kj[n], rows[n].kj) << "term " << rows[n].term;
        EXPECT_NE(rows[n].kj, "0.000") << "term " << rows[n].term;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, ReportsE2E, ::testing::Values("1", "2", "3", "4", "5"),
                         [](const auto& info) { return "method" + info.param; });

TEST(ReportsE2EMenus, MethodAndScaleFactorMenusChangeResults) {
    Workdir w = ethanol_dir("2");
    auto r = w.run({"6", "hessian", "1",            // mSeminario on screen
                    "-1", "1", "6", "1",            // Seminario
                    "-2", "1", "2.0", "0", "6", "1",  // bonds doubled
                    "0"},
                   {"ethanol.mol2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = table_rows(r.out);
    const std::size_t n = 8 + 13 + 12;
    ASSERT_EQ(rows.size(), 3 * n);
    int angles_changed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double msem = std::stod(rows[i].kj), sem = std::stod(rows[n + i].kj), scaled = std::stod(rows[2 * n + i].kj);
        if (i < 8) {
            EXPECT_EQ(msem, sem);   // bonds have no mSeminario correction
            EXPECT_NEAR(scaled, 2 * sem, 0.0015);
        } else {
            EXPECT_EQ(scaled, sem);
            if (i < 8 + 13 && msem < sem) ++angles_changed;   // the correction only lowers k
        }
    }
    EXPECT_EQ(angles_changed, 12);   // all but C-O-H, whose centre has two partners
}

TEST(ReportsE2EMenus, EndOfInputAtTermPromptIsAnInputError) {
    Workdir w = ethanol_dir("2");
    auto r = w.run({"5", "hessian", "1,2"}, {"ethanol.mol2"});
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.find(" Equilibrium distance:") != std::string::npos);
}

}  // namespace
