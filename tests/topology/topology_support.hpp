// Shared pieces of the topology tests: answers that reach the writer, and
// sections of the written files.
#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace varnok::test {

// Main-menu choice, then the atom-type menu loads types.txt and finishes; the
// rest of the answers follow.
inline std::vector<std::string> typed(const std::string& choice, std::vector<std::string> rest) {
    std::vector<std::string> v{choice, "-2", "types.txt", "0"};
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

// The names in the folder, temporary files included, but the run's own
// standard streams.
inline std::set<std::string> names_in(const Workdir& w) {
    std::set<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(w.path())) v.insert(e.path().filename().string());
    for (const char* s : {".stdin", ".stdout", ".stderr"}) v.erase(s);
    return v;
}

// Writes types.txt with one type per line.
inline void write_types(const Workdir& w, const std::vector<std::string>& types) {
    std::string t;
    for (const auto& x : types) t += x + "\n";
    w.write("types.txt", t);
}

// An xtb hessian file of n atoms with 0.5 on the diagonal and 0 elsewhere:
// every derived force constant is 0, for tests that look at the rest.
inline std::string diagonal_hessian(int natom) {
    std::string t = "$hessian\n";
    const int n = 3 * natom;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) t += std::string(i == j ? " 0.5" : " 0.0") + (j % 5 == 4 || j == n - 1 ? "\n" : "");
    return t;
}

// The lines after the line "head", up to the first empty line.
inline std::vector<std::string> section(const std::string& text, const std::string& head) {
    std::vector<std::string> out;
    bool in = false;
    for (const auto& l : lines_of(text)) {
        if (in) {
            if (l.empty()) break;
            out.push_back(l);
        } else if (l == head) {
            in = true;
        }
    }
    return out;
}

inline bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// GAFF types of the test molecules, in atom order.
inline const std::vector<std::string> ethanol_gaff{"c3", "c3", "oh", "hc", "hc", "hc", "h1", "h1", "ho"};
inline const std::vector<std::string> nma_gaff{"c3", "c", "o", "n", "c3", "hc", "hc", "hc", "hn", "h1", "h1", "h1"};
inline const std::vector<std::string> benzene_gaff{"ca", "ca", "ca", "ca", "ca", "ca",
                                                   "ha", "ha", "ha", "ha", "ha", "ha"};
inline const std::vector<std::string> ethynylcyclobutane_gaff{"c1", "c1", "c3", "c3", "c3", "c3", "ha",
                                                              "hc", "hc", "hc", "hc", "hc", "hc", "hc"};

}  // namespace varnok::test
