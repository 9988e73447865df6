// Helpers of the charge tests: a scratch working folder for direct calls,
// console redirection, and reading charge listings back from console text.
#pragma once
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "core/units.hpp"
#include "tests/support/run_program.hpp"

namespace varnok::test {

inline std::string fake_orbisk() {
    return std::filesystem::canonical(std::string(VARNOK_TEST_DATA) + "/../fakes/Orbisk").string();
}
inline std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// A fresh working folder for direct calls, with standard input fed from a
// text and standard output captured.
class ScratchRun {
public:
    explicit ScratchRun(const std::string& input = "") : in_(input) {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        oldin_ = std::cin.rdbuf(in_.rdbuf());
        oldout_ = std::cout.rdbuf(out_.rdbuf());
    }
    ~ScratchRun() {
        std::cin.rdbuf(oldin_);
        std::cout.rdbuf(oldout_);
        std::filesystem::current_path(old_);
    }
    const Workdir& dir() const { return dir_; }
    std::string out() const { return out_.str(); }

private:
    Workdir dir_{false};
    std::filesystem::path old_;
    std::istringstream in_;
    std::ostringstream out_;
    std::streambuf* oldin_ = nullptr;
    std::streambuf* oldout_ = nullptr;
};

// The state of ethanol as ethanol.mol2 gives it: elements, coordinates (Bohr)
// and the Gasteiger charges of the file.
inline void set_ethanol(const std::string& geomfile) {
    reset_state();
    struct A { int el; double x, y, z, q; };
    const A atoms[] = {{6, 0.9970, -0.0670, -0.0743, -0.0418}, {6, 2.5219, -0.0463, -0.0621, 0.0414},
                       {8, 3.0515, 0.3991, 1.1647, -0.3953},   {1, 0.6376, -0.4720, -1.0161, 0.0252},
                       {1, 0.6004, 0.9406, 0.0448, 0.0252},    {1, 0.6256, -0.6846, 0.7399, 0.0252},
                       {1, 2.8921, 0.5811, -0.8871, 0.0554},   {1, 2.9156, -1.0565, -0.1954, 0.0554},
                       {1, 2.6840, 1.2683, 1.3611, 0.2094}};
    State& s = st();
    s.a = Vec1<AtomRec>(9);
    for (int i = 1; i <= 9; ++i) {
        const A& a = atoms[i - 1];
        s.a[i].index = a.el;
        s.a[i].x = a.x / units::b2a;
        s.a[i].y = a.y / units::b2a;
        s.a[i].z = a.z / units::b2a;
        s.a[i].charge = a.q;
    }
    s.iatmchg = 1;
    s.ifiletype = geomfile.find(".mol2") != std::string::npos ? 1 : 2;
    s.geomfilepath = geomfile;
}

inline std::vector<double> ethanol_file_charges() {
    return {-0.0418, 0.0414, -0.3953, 0.0252, 0.0252, 0.0252, 0.0554, 0.0554, 0.2094};
}

// Every charge listing in a console text, in order: the charges of lines
// "(i6,a,f14.10)" numbered 1, 2, ... that end in a " Sum of atomic charges:" line.
inline std::vector<std::vector<double>> listings(const std::string& text) {
    static const std::regex atom(R"(^ *(\d+)[A-Z?][a-z ?] *(-?\d+\.\d{10})$)");
    std::vector<std::vector<double>> all;
    std::vector<double> cur;
    for (const auto& l : lines_of(text)) {
        std::smatch m;
        if (std::regex_match(l, m, atom) && l.size() == 22 && std::stoi(m[1]) == static_cast<int>(cur.size()) + 1) {
            cur.push_back(std::stod(m[2]));
        } else if (l.rfind(" Sum of atomic charges:", 0) == 0 && !cur.empty()) {
            all.push_back(cur);
            cur.clear();
        } else {
            cur.clear();
        }
    }
    return all;
}

inline std::vector<double> last_listing(const std::string& text) {
    auto all = listings(text);
    return all.empty() ? std::vector<double>{} : all.back();
}

inline int count_lines(const std::string& text, const std::string& line) {
    int n = 0;
    for (const auto& l : lines_of(text)) n += l == line;
    return n;
}

// Answers of a run that loads the structure, opens the charge menu, gives the
// menu answers, and leaves the menu and the program.
inline std::vector<std::string> charge_menu_run(const std::string& structure, std::vector<std::string> menu) {
    std::vector<std::string> v{structure, "7"};
    v.insert(v.end(), menu.begin(), menu.end());
    v.push_back("0");
    v.push_back("0");
    return v;
}

}  // namespace varnok::test
