// Runs with several threads and an OMP_STACKSIZE that the OpenMP runtime would
// read as 200 GB per thread: bond perception, the xtb reader and the linear
// algebra take no notice of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace varnok {
namespace {

using test::has_line;

const std::string stack_env = "OMP_STACKSIZE=200000000";

// n water molecules on a grid 4 Angstrom apart.
std::string waters_pdb(int n) {
    const double o[3][3] = {{0.958, 0.087, -0.023}, {1.917, 0.100, -0.010}, {0.656, 0.743, 0.608}};
    const char* names[3] = {"O", "H", "H"};
    std::string t;
    for (int m = 0; m < n; ++m) {
        const double shift[3] = {4.0 * (m % 10), 4.0 * (m / 10 % 10), 4.0 * (m / 100)};
        for (int k = 0; k < 3; ++k) {
            char buf[100];
            std::snprintf(buf, sizeof buf, "HETATM%5d  %-3s HOH  %4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                          3 * m + k + 1, names[k], m + 1, o[k][0] + shift[0], o[k][1] + shift[1], o[k][2] + shift[2],
                          names[k]);
            t += buf;
        }
    }
    return t;
}

TEST(Threads, StackSizeVariableDoesNotStopPerception) {
    test::Workdir w;
    w.set_ini("nthreads", "4");
    w.write("waters.pdb", waters_pdb(729));   // 2187 atoms: the cell-list search
    const auto r = w.run({"0"}, {"waters.pdb"}, {stack_env});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(has_line(r.out, " Number of bonds:      1458")) << r.out;
    EXPECT_TRUE(has_line(r.out, " 10 Other functions"));
}

// 30 waters with the water Hessian in every diagonal block: 14580 lines, read
// in blocks on several threads, then the internal-coordinate Hessian (LAPACK).
TEST(Threads, StackSizeVariableDoesNotStopXtbReaderOrLinearAlgebra) {
    const int nmol = 30, n3 = 9 * nmol;
    std::vector<double> water;
    {
        std::ifstream f(test::test_data("hessian/xtb/water/hessian"));
        std::string head;
        std::getline(f, head);
        for (double v; f >> v;) water.push_back(v);
    }
    ASSERT_EQ(water.size(), 81u);
    std::string hess = "$hessian\n";
    int col = 0;
    for (int i = 0; i < n3; ++i)
        for (int j = 0; j < n3; ++j) {
            const bool same = i / 9 == j / 9;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%15.10f", same ? water[static_cast<std::size_t>(i % 9 * 9 + j % 9)] : 0.0);
            hess += buf;
            if (++col % 5 == 0) hess += "\n";
        }
    test::Workdir w;
    w.set_ini("nthreads", "4");
    w.write("waters.pdb", waters_pdb(nmol));
    w.write("hessian", hess);
    const auto r = w.run({"10", "1", "hessian", "", "2", "", "0", "0"}, {"waters.pdb"}, {stack_env});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, " Loading xtb hessian file finished!"));
    const std::string h = w.read("Hessian.txt");
    EXPECT_EQ(test::lines_of(h).size(), static_cast<std::size_t>(n3) * n3);
    // The first and the last molecule, from the first and the last block of lines.
    EXPECT_TRUE(has_line(h, "     1(O ):X     1(O ):X      0.538879445200"));
    EXPECT_TRUE(has_line(h, "    88(O ):X    88(O ):X      0.538879445200"));
    EXPECT_TRUE(has_line(h, "    90(H ):Z    90(H ):Z      0.205091424600"));
    EXPECT_TRUE(has_line(h, "    88(O ):X    87(H ):X      0.000000000000"));
    EXPECT_TRUE(has_line(w.read("Hessian_RIC.txt"),
                         " ************* Hessian matrix in redundant internal coordinates *************"));
}

}  // namespace
}  // namespace varnok
