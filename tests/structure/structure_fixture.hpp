// Unit-test fixture for the structure subsystem: a fresh state with covalent
// radii in Bohr, a scratch working folder, and the console captured.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/elements.hpp"
#include "core/state.hpp"
#include "core/units.hpp"
#include "structure/bondcrit.hpp"
#include "structure/connectivity.hpp"
#include "structure/mol2.hpp"
#include "structure/pdb.hpp"
#include "structure/terms.hpp"
#include "tests/support/run_program.hpp"

namespace varnok::test {

class StructureTest : public ::testing::Test {
protected:
    void SetUp() override {
        fresh();
        oldcwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        oldout_ = std::cout.rdbuf(out_.rdbuf());
        oldin_ = std::cin.rdbuf(in_.rdbuf());
    }
    void TearDown() override {
        std::cout.rdbuf(oldout_);
        std::cin.rdbuf(oldin_);
        std::filesystem::current_path(oldcwd_);
        reset_state();
    }

    // A new state (covalent radii in Bohr, as after start-up) and no output yet.
    void fresh() {
        reset_state();
        for (auto& r : st().covr) r /= units::b2a;
        clear_output();
    }

    // Console output so far, and clearing it.
    std::string output() const { return out_.str(); }
    void clear_output() { out_.str(""); }

    // Writes a file into the working folder and makes it the structure file.
    void use_file(const std::string& name, const std::string& text) {
        dir_.write(name, text);
        st().geomfilepath = name;
    }
    void use_test_file(const std::string& rel) { st().geomfilepath = dir_.copy_test_file(rel); }

    // Runs the start-up steps of this subsystem on the structure file.
    void load() {
        State& s = st();
        setbondcrit();
        const std::string& p = s.geomfilepath;
        if (p.find(".mol2") != std::string::npos) {
            s.ifiletype = 1;
            readmol2();
        } else {
            s.ifiletype = p.find(".pdb") != std::string::npos ? 2 : 3;
            readpdb_pqr(s.ifiletype == 3 ? 1 : 0);
            genconnmat();
        }
        genneighlist();
        genall_ang_dih();
    }

    Workdir dir_{false};

private:
    std::filesystem::path oldcwd_;
    std::ostringstream out_;
    std::istringstream in_;
    std::streambuf* oldout_ = nullptr;
    std::streambuf* oldin_ = nullptr;
};

// Bonded pairs i < j of connmat, with their codes, in row order.
inline std::vector<std::array<int, 3>> bonded_pairs() {
    std::vector<std::array<int, 3>> r;
    const ConnMat& c = st().connmat;
    for (int i = 1; i <= c.size(); ++i)
        for (const auto& [j, code] : c.row(i))
            if (j > i) r.push_back({i, j, code});
    return r;
}

}  // namespace varnok::test
