// A .pdb of 10000 atoms on one spot: the run stops at once, naming the first
// atom with its true partner count, and fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/run_program.hpp"

namespace varnok::test {
namespace {

TEST(CrowdedStructure, PiledUpAtomsStopTheRun) {
    std::string pdb;
    for (int i = 1; i <= 10000; ++i) {
        char buf[100];
        std::snprintf(buf, sizeof buf, "HETATM%5d  C   MOL     1       0.000   0.000   0.000  1.00  0.00           C\n", i);
        pdb += buf;
    }
    Workdir w;
    w.write("pile.pdb", pdb);
    const auto r = w.run({""}, {"pile.pdb"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has_line(r.out, " Error: Atom 1 (C) has 9999 bonded partners, but at most 30 are supported. Please "
                                "check the structure and the bond criteria"))
        << r.out;
    EXPECT_TRUE(has_line(r.out, " Press ENTER button to exit"));
    EXPECT_FALSE(has_line(r.out, " Generating angles and dihedrals according to connectivity..."));
}

}  // namespace
}  // namespace varnok::test
