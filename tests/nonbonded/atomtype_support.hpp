// Helpers of the atom-type, typing-rule and LJ tests: a scratch working folder
// with the shipped data files, scripted console input, captured output, and
// structures loaded by the structure readers or built by hand.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/elements.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"
#include "structure/bondcrit.hpp"
#include "structure/connectivity.hpp"
#include "structure/mol2.hpp"
#include "structure/pdb.hpp"
#include "tests/support/run_program.hpp"

namespace varnok::test {

class AtomtypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_state();
        for (auto& r : st().covr) r /= units::b2a;
        oldcwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        oldout_ = std::cout.rdbuf(out_.rdbuf());
        oldin_ = std::cin.rdbuf(in_.rdbuf());
        std::cin.clear();
    }
    void TearDown() override {
        std::cout.rdbuf(oldout_);
        std::cin.rdbuf(oldin_);
        std::cin.clear();
        std::filesystem::current_path(oldcwd_);
        reset_state();
        if (!fake_env_.empty()) unsetenv(fake_env_.c_str());
    }

    // The console answers, one per line.
    void answers(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        in_.str(text);
        in_.clear();
        std::cin.clear();
    }
    std::string output() const { return out_.str(); }
    void clear_output() { out_.str(""); }

    // Loads a structure file (copied from tests/data, or named in the folder)
    // as the start-up does: atoms, bonds (from distances for .pdb) and neighbours.
    void load(const std::string& name) {
        State& s = st();
        s.geomfilepath = name;
        setbondcrit();
        if (name.find(".mol2") != std::string::npos) {
            s.ifiletype = 1;
            readmol2();
        } else {
            s.ifiletype = 2;
            readpdb_pqr(0);
            genconnmat();
        }
        genneighlist();
        clear_output();
    }
    void copy_and_load(const std::string& rel, const std::string& newname = "") {
        std::string p = dir_.copy_test_file(rel, newname);
        load(std::filesystem::path(p).filename().string());
    }

    // The fake atomtype program as ./atomtype in the working folder.
    void install_fake_atomtype(const std::string& mode = "ok") {
        auto src = std::filesystem::path(VARNOK_TEST_DATA) / ".." / "fakes" / "atomtype";
        auto dst = std::filesystem::path(dir_.path()) / "atomtype";
        std::filesystem::copy_file(src, dst, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(dst, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        fake_env_ = "FAKE_ATOMTYPE_MODE";
        setenv(fake_env_.c_str(), mode.c_str(), 1);
    }

    Workdir dir_;

private:
    std::filesystem::path oldcwd_;
    std::ostringstream out_;
    std::istringstream in_;
    std::streambuf* oldout_ = nullptr;
    std::streambuf* oldin_ = nullptr;
    std::string fake_env_;
};

// A molecule built by hand: atoms (element index, Angstrom) and bonds with
// their connectivity codes; the neighbour lists follow from the bonds.
struct HandMolecule {
    struct Atom {
        int el;
        double x, y, z;
    };
    struct Bond {
        int i, j, code;
    };
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;

    void install() const {
        State& s = st();
        const int n = static_cast<int>(atoms.size());
        s.a = Vec1<AtomRec>(n);
        for (int i = 1; i <= n; ++i) {
            const Atom& a = atoms[static_cast<std::size_t>(i - 1)];
            s.a[i].index = a.el;
            s.a[i].x = a.x / units::b2a;
            s.a[i].y = a.y / units::b2a;
            s.a[i].z = a.z / units::b2a;
        }
        s.connmat.reset(n);
        for (const Bond& b : bonds) s.connmat.set(b.i, b.j, static_cast<std::int16_t>(b.code));
        s.neigh = Vec1<std::vector<int>>(n);
        for (int i = 1; i <= n; ++i)
            for (const auto& [j, code] : s.connmat.row(i)) s.neigh[i].push_back(j);
    }
};

inline std::vector<std::string> types() {
    std::vector<std::string> t;
    for (const AtomRec& a : st().a) t.push_back(a.atmtype);
    return t;
}

inline int count_lines(const std::string& text, const std::string& line) {
    int n = 0;
    for (const auto& l : lines_of(text)) n += l == line;
    return n;
}

}  // namespace varnok::test
