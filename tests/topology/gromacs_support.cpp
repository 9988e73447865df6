/*
 * Reads what GROMACS tools print, for the topology tests. run_in runs one shell command in a
 * folder and keeps its merged output and exit status. tpr_counts counts the interactions in gmx
 * dump output, and itp_counts predicts the same table from an .itp under the same GROMACS names,
 * so the two maps can be compared key by key. first_energies and final_potential pick energies out
 * of an mdrun log and mdrun's console output, and show turns a count table into text for failure
 * messages.
 */
#include "tests/topology/gromacs_support.hpp"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <sstream>
#include <vector>

#include "core/shell.hpp"
#include "tests/support/run_program.hpp"

namespace varnok::test {

namespace {

// Strips spaces only, not tabs; a line of nothing but spaces gives the empty string.
std::string trimmed(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Fields of a topology line before its comment.
std::vector<std::string> fields(const std::string& line) {
    // Text from the first ';' on is dropped, so the words of a comment never count as fields.
    std::istringstream in(line.substr(0, line.find(';')));
    std::vector<std::string> v;
    std::string f;
    while (in >> f) v.push_back(f);
    return v;
}

// The texts of a log line cut into the 15-column fields mdrun writes.
std::vector<std::string> columns15(const std::string& line) {
    std::vector<std::string> v;
    // substr clamps the last piece, so a 40-character line gives three fields, the third only 10
    // characters wide.
    for (std::size_t p = 0; p < line.size(); p += 15) v.push_back(trimmed(line.substr(p, 15)));
    return v;
}

}  // namespace

Shell run_in(const std::string& dir, const std::string& cmd) {
    // The export sits in a subshell so it reaches only this command, and 2>&1 folds standard error
    // into the captured text.
    std::string full = "cd " + shell_quote(dir) + " && (export GMX_MAXBACKUP=-1; " + cmd + ") 2>&1";
    Shell r;
    FILE* p = popen(full.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int rc = pclose(p);
    // A command ended by a signal reports -1, and so does a failed popen, which returns the
    // default Shell.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}

std::map<std::string, int> tpr_counts(const std::string& dump) {
    // iatoms lines: "   12 type=66 (PDIHS)   0   1   3   4"
    static const std::regex entry(R"(^\s*\d+ type=\d+ \(([A-Z0-9_]+)\))");
    std::map<std::string, int> m;
    std::smatch sm;
    for (const auto& l : lines_of(dump))
        if (std::regex_search(l, sm, entry)) ++m[sm[1]];
    return m;
}

std::map<std::string, int> itp_counts(const std::string& itp) {
    // atoms per line and the GROMACS name of each function type, by section
    struct Kind {
        std::size_t natoms;
        std::map<int, std::string> names;
    };
    static const std::map<std::string, Kind> kinds = {
        {"bonds", {2, {{1, "BONDS"}}}},
        {"pairs", {2, {{1, "LJ14"}}}},
        {"angles", {3, {{1, "ANGLES"}, {3, "CROSS_BOND_BOND"}}}},
        {"dihedrals", {4, {{9, "PDIHS"}, {2, "IDIHS"}, {4, "PIDIHS"}}}},
    };
    std::map<std::string, int> m;
    const Kind* kind = nullptr;
    std::string section;
    for (const auto& l : lines_of(itp)) {
        std::string t = trimmed(l);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            // Any section missing from kinds, such as atoms, clears kind so that its lines are
            // skipped.
            section = trimmed(t.substr(1, t.find(']') - 1));
            auto k = kinds.find(section);
            kind = k == kinds.end() ? nullptr : &k->second;
            continue;
        }
        if (!kind) continue;
        auto f = fields(t);
        if (f.size() <= kind->natoms) {
            ++m["[ " + section + " ] line without function type"];
            continue;
        }
        // The field right after the atom indices is the function type: for "1 2 3 1" under angles,
        // f[3] is 1 and the line counts as ANGLES. An unknown type is counted under its own key,
        // so it still shows up in a comparison.
        int ft = std::stoi(f[kind->natoms]);
        auto name = kind->names.find(ft);
        if (name == kind->names.end()) {
            ++m["[ " + section + " ] function " + std::to_string(ft)];
            continue;
        }
        // In a function-9 line "i j k l 9 phi k n" the force constant sits two fields after the
        // type.
        if (name->second == "PDIHS" && f.size() > kind->natoms + 2 && std::stod(f[kind->natoms + 2]) == 0.0) continue;
        ++m[name->second];
    }
    return m;
}

std::map<std::string, double> first_energies(const std::string& log) {
    std::map<std::string, double> e;
    auto ls = lines_of(log);
    std::size_t i = 0;
    while (i < ls.size() && ls[i].find("Energies (kJ/mol)") == std::string::npos) ++i;
    // Starting past the header line, a line of names and a line of values alternate until a blank
    // line ends the block.
    for (++i; i + 1 < ls.size() && !trimmed(ls[i]).empty(); i += 2) {
        auto names = columns15(ls[i]), values = columns15(ls[i + 1]);
        for (std::size_t k = 0; k < names.size() && k < values.size(); ++k) e[names[k]] = std::stod(values[k]);
    }
    return e;
}

double final_potential(const std::string& out) {
    static const std::regex pot(R"(Potential Energy\s+=\s+(\S+))");
    // Every match overwrites v, so the last Potential Energy line wins.
    double v = std::numeric_limits<double>::quiet_NaN();
    for (const auto& l : lines_of(out)) {
        std::smatch sm;
        if (std::regex_search(l, sm, pot)) v = std::stod(sm[1]);
    }
    return v;
}

std::string show(const std::map<std::string, int>& m) {
    std::string s;
    for (const auto& [k, v] : m) s += (s.empty() ? "" : ", ") + k + " " + std::to_string(v);
    return "{" + s + "}";
}

}  // namespace varnok::test
