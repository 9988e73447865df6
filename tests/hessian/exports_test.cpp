// Layouts of the matrix and internal-coordinate exports, and choice 10 of the
// main menu run end to end.
#include <gtest/gtest.h>

#include <sstream>

#include "core/state.hpp"
#include "hessian/exports.hpp"
#include "hessian/linalg.hpp"
#include "tests/hessian/hessin_support.hpp"
#include "tests/support/run_program.hpp"

namespace varnok {
namespace {

using test::has_line;
using test::lines_of;

Matrix counting(int r, int c) {
    Matrix m(r, c);
    for (int j = 1; j <= c; ++j)
        for (int i = 1; i <= r; ++i) m(i, j) = (i % 2 ? -1.0 : 1.0) * (10.0 * i + j) * 1e-3;
    return m;
}

std::string show(const Matrix& m, const std::string& title, bool lower) {
    OutText o("m.txt");
    showmatgau(m, title, lower, o);
    return o.str();
}

// Two rows by five columns fill one block. A sixth column opens a second block with its own
// header. The title "   " of only spaces prints no title line, like the empty title, so the first
// line is already the column header.
TEST(Showmatgau, BlocksOfFiveColumns) {
    EXPECT_EQ(show(counting(2, 5), "", false),
              "             1             2             3             4             5\n"
              "     1 -1.10000E-002 -1.20000E-002 -1.30000E-002 -1.40000E-002 -1.50000E-002\n"
              "     2  2.10000E-002  2.20000E-002  2.30000E-002  2.40000E-002  2.50000E-002\n");
    EXPECT_EQ(show(counting(1, 6), "   ", false),
              "             1             2             3             4             5\n"
              "     1 -1.10000E-002 -1.20000E-002 -1.30000E-002 -1.40000E-002 -1.50000E-002\n"
              "             6\n"
              "     1 -1.60000E-002\n");
}

// In lower-triangle mode, row r prints only columns up to r. The second block (columns 6 and 7)
// therefore starts at row 6, since rows 1 to 5 have nothing there.
TEST(Showmatgau, LowerTriangleOfSevenBySeven) {
    const std::vector<std::string> l = lines_of(show(counting(7, 7), "", true));
    // The lines are one header, seven rows of columns 1–5, a second header, and rows 6 and 7: 11
    // lines, with no title line for the empty title.
    ASSERT_EQ(l.size(), 1u + 7u + 1u + 2u);
    EXPECT_EQ(l[1], "     1 -1.10000E-002");
    EXPECT_EQ(l[7], "     7 -7.10000E-002 -7.20000E-002 -7.30000E-002 -7.40000E-002 -7.50000E-002");
    EXPECT_EQ(l[8], "             6             7");
    EXPECT_EQ(l[9], "     6  6.60000E-002");
    EXPECT_EQ(l[10], "     7 -7.60000E-002 -7.70000E-002");
}

// The expected lines fit (75 − title length)/2 stars on each side, rounded down. 48 characters
// give 13, 15 give 30, 73 give 1, and 74 give none, leaving only the surrounding spaces.
TEST(Showmatgau, TitleStars) {
    const auto title_line = [](const std::string& t) { return lines_of(show(Matrix(1, 1), t, false))[0]; };
    const std::string s13(13, '*');
    EXPECT_EQ(title_line("Hessian matrix in redundant internal coordinates"),
              " " + s13 + " Hessian matrix in redundant internal coordinates " + s13);
    EXPECT_EQ(title_line("Wilson B matrix"), " " + std::string(30, '*') + " Wilson B matrix " + std::string(30, '*'));
    EXPECT_EQ(title_line(std::string(73, 'T')), " * " + std::string(73, 'T') + " *");
    EXPECT_EQ(title_line(std::string(74, 'T')), "  " + std::string(74, 'T') + " ");
}

// Loads the three water atoms and adds three redundant internal coordinates of 2, 3 and 4 atoms.
// `ricatm` always holds four slots padded with zeros, and `ricnatm` says how many of them count,
// so the zero padding must never be printed.
void water_state() {
    htest::atoms_from_xyz("hessian/xtb/water/xtbopt.xyz");
    State& s = st();
    s.ricatm.push_back({1, 2, 0, 0});
    s.ricnatm.push_back(2);
    s.ricatm.push_back({2, 1, 3, 0});
    s.ricnatm.push_back(3);
    s.ricatm.push_back({2, 1, 3, 2});   // not a real dihedral: only the layout matters
    s.ricnatm.push_back(4);
}

// `outric` writes one line per coordinate: the 1-based coordinate number, then each counted atom
// as its index and element, each followed by a trailing space. With both lists cleared, it writes
// nothing at all.
TEST(Outric, CoordinateListLines) {
    water_state();
    OutText o("RIC.txt");
    outric(o);
    EXPECT_EQ(o.str(),
              " RIC       1:       1O        2H \n"
              " RIC       2:       2H        1O        3H \n"
              " RIC       3:       2H        1O        3H        2H \n");
    st().ricatm.clear();
    st().ricnatm.clear();
    OutText empty("RIC.txt");
    outric(empty);
    EXPECT_EQ(empty.str(), "");
}

// A matrix printed by showmatgau, read back.
Matrix parse_blocks(const std::vector<std::string>& lines, std::size_t first, int nr, int nc) {
    Matrix m(nr, nc);
    std::vector<int> cols;
    for (std::size_t i = first; i < lines.size(); ++i) {
        std::istringstream ls(lines[i]);
        // Values are printed in E notation, so a line without 'E' is taken as a column header. Its
        // integers replace the current column list. A title or blank line yields an empty list, so
        // nothing is read until the next header. Any other line is a row label followed by one
        // value per current column.
        if (lines[i].find('E') == std::string::npos) {
            cols.clear();
            int c;
            while (ls >> c) cols.push_back(c);
            continue;
        }
        int r;
        ls >> r;
        for (int c : cols) ls >> m(r, c);
    }
    return m;
}

// Returns `l.size()` when the line is absent, which makes `parse_blocks` read nothing.
std::size_t index_of(const std::vector<std::string>& l, const std::string& line) {
    for (std::size_t i = 0; i < l.size(); ++i)
        if (l[i] == line) return i;
    return l.size();
}

// Each test runs the built program in a fresh working directory holding the water structure and
// its xtb Hessian file.
class Choice10 : public ::testing::Test {
protected:
    void SetUp() override {
        dir.copy_test_file("hessian/xtb/water/water.mol2");
        dir.copy_test_file("hessian/xtb/water/hessian");
    }
    test::Workdir dir;
};

TEST_F(Choice10, HessianExportsAndSecondRequestAsksNothing) {
    // From main menu 10, three exports run in sequence. First comes choice 1 with the Hessian file
    // "hessian" and ENTER for the default name Hessian.txt. Next is choice 2 with ENTER for
    // Hessian_RIC.txt. Last is choice 1 again into mine.txt. Then 0 twice leaves the program.
    const auto r = dir.run({"10", "1", "hessian", "", "2", "", "1", "mine.txt", "0", "0"}, {"water.mol2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The Hessian prompt appears once; the second and third exports reuse it.
    std::size_t count = 0;
    // Each match advances `p` by one past its start, so every occurrence of the prompt is counted
    // once.
    for (std::size_t p = 0; (p = r.out.find("Hessian matrix is needed next", p)) != std::string::npos; ++p) ++count;
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(has_line(r.out, " Loading xtb hessian file finished!"));
    EXPECT_TRUE(has_line(r.out, " Export to which file? e.g. /tav/ferrowin.txt"));
    EXPECT_TRUE(has_line(r.out,
                         " If you press ENTER button directly, the matrix will be exported to Hessian_RIC.txt in current folder"));
    EXPECT_TRUE(has_line(r.out, " Outputting finished! The unit of the Hessian matrix is a.u."));

    const std::vector<std::string> h = lines_of(dir.read("Hessian.txt"));
    // Water has 9 Cartesian coordinates, and the file holds one line per element, 9 × 9 = 81, in
    // row order. Index 12 is therefore row 2 (1(O):Y), column 4 (2(H):X).
    ASSERT_EQ(h.size(), 81u);
    EXPECT_EQ(h[0], "     1(O ):X     1(O ):X      0.538879445200");
    EXPECT_EQ(h[1], "     1(O ):X     1(O ):Y     -0.071595181000");
    EXPECT_EQ(h[3 * 3 + 3], "     1(O ):Y     2(H ):X      0.001795737900");   // element (2, 4)
    EXPECT_EQ(h[80], "     3(H ):Z     3(H ):Z      0.205091424600");
    EXPECT_EQ(dir.read("mine.txt"), dir.read("Hessian.txt"));

    const std::vector<std::string> ric = lines_of(dir.read("Hessian_RIC.txt"));
    ASSERT_GE(ric.size(), 9u);
    EXPECT_EQ(ric[0], " Redundant internal coordinates corresponding to the rows and columns:");
    EXPECT_EQ(ric[1], " RIC       1:       1O        2H ");
    EXPECT_EQ(ric[3], " RIC       3:       2H        1O        3H ");
    EXPECT_EQ(ric[4], "");
    EXPECT_EQ(ric[5], " ************* Hessian matrix in redundant internal coordinates *************");
    EXPECT_EQ(ric[6], "             1             2             3");
    // The 10 lines are the heading, three RIC lines, a blank line, the star title, the column
    // header and three matrix rows.
    EXPECT_EQ(ric.size(), 10u);
    // O-H stretch of a GFN2 water: about 0.5 Hartree/Bohr^2.
    const Matrix k = parse_blocks(ric, 6, 3, 3);
    EXPECT_GT(k(1, 1), 0.4);
    EXPECT_LT(k(1, 1), 0.6);
}

TEST_F(Choice10, BMatrixFiles) {
    const auto r = dir.run({"10", "3", "1", "3", "2", "3", "3", "3", "4", "3", "0", "3", "7", "4", "2", "4", "1", "0", "0"},
                           {"water.mol2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, " Done! Wilson B matrix has been exported to Bmat.txt in current folder"));
    EXPECT_TRUE(has_line(r.out, " Done! Pseudo-inversion of transpose of B matrix has been exported to Btrinv.txt in current folder"));
    EXPECT_TRUE(has_line(r.out, " Outputting finished!"));
    EXPECT_TRUE(has_line(r.out, " RIC       3:       2H        1O        3H "));
    EXPECT_EQ(r.out.find("Hessian matrix is needed"), std::string::npos);   // no Hessian needed

    // Water has three coordinates, two O–H bonds and the H–O–H angle. B therefore has 3 rows and 9
    // columns, and both Bmat.txt and Btr.txt start with a legend for their rows and columns.
    const std::vector<std::string> bm = lines_of(dir.read("Bmat.txt"));
    const std::vector<std::string> legend = {" Meaning of rows:",
                                             " RIC       1:       1O        2H ",
                                             " RIC       2:       1O        3H ",
                                             " RIC       3:       2H        1O        3H ",
                                             "",
                                             " Meaning of columns:",
                                             " 3*(i-1)+1: X coordinate of atom i",
                                             " 3*(i-1)+2: Y coordinate of atom i",
                                             " 3*(i-1)+3: Z coordinate of atom i",
                                             "",
                                             " ****************************** Wilson B matrix ******************************"};
    ASSERT_GT(bm.size(), legend.size());
    EXPECT_EQ(std::vector<std::string>(bm.begin(), bm.begin() + static_cast<long>(legend.size())), legend);
    const std::vector<std::string> bt = lines_of(dir.read("Btr.txt"));
    EXPECT_EQ(bt[0], " Meaning of rows:");
    EXPECT_EQ(bt[1], " 3*(i-1)+1: X coordinate of atom i");
    EXPECT_EQ(bt[5], " Meaning of columns:");

    const Matrix b = parse_blocks(bm, legend.size(), 3, 9);
    const Matrix btr = parse_blocks(bt, index_of(bt, " *************************** Transpose of B matrix ***************************"), 9, 3);
    // Btr.txt prints the same numbers as Bmat.txt in transposed places. The two read back
    // identically, hence the near-zero bound.
    EXPECT_LT(htest::maxdiff(btr, transpose(b)), 1e-15);
    const std::vector<std::string> bi = lines_of(dir.read("Binv.txt"));
    EXPECT_EQ(bi[0], " *********************** Pseudo-inversion of B matrix ***********************");
    const Matrix binv = parse_blocks(bi, 1, 9, 3);
    // B pinv(B) B = B, to the five printed digits.
    EXPECT_LT(htest::maxdiff(matmul(matmul(b, binv), b), b), 1e-4);
    const std::vector<std::string> bti = lines_of(dir.read("Btrinv.txt"));
    const Matrix btinv = parse_blocks(bti, 1, 3, 9);
    EXPECT_LT(htest::maxdiff(btinv, transpose(binv)), 1e-5);
    EXPECT_TRUE(dir.exists("RIC.txt"));
    // One line per redundant internal coordinate, three for water.
    EXPECT_EQ(lines_of(dir.read("RIC.txt")).size(), 3u);
}

TEST_F(Choice10, BMatrixChoiceZeroCreatesNothing) {
    // Entering option 3 and leaving its sub-menu with 0 must write none of the four B-matrix
    // files.
    const auto r = dir.run({"10", "3", "0", "0", "0"}, {"water.mol2"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : {"Bmat.txt", "Btr.txt", "Binv.txt", "Btrinv.txt"}) EXPECT_FALSE(dir.exists(f)) << f;
}

TEST_F(Choice10, UnwritableExportPathReturnsToMenu) {
    // The export path names a directory that does not exist. The run is expected to end with
    // status 1, to report the file it could not create, and to never announce a finished output.
    const auto r = dir.run({"10", "1", "hessian", "no/such/dir/H.txt", "0", "0"}, {"water.mol2"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE((r.out + r.err).find("Unable to create file no/such/dir/H.txt"), std::string::npos);
    EXPECT_EQ(r.out.find("Outputting finished!"), std::string::npos);
}

}  // namespace
}  // namespace varnok
