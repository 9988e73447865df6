// Small helpers of the output-file tests.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "core/errors.hpp"
#include "core/outfile.hpp"

namespace varnok::outtest {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Names in a folder, hidden temporary files included.
inline std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir)) v.insert(e.path().filename().string());
    return v;
}

// Writes text to path through OutFile; false when OutFile refused.
inline bool write_text(const std::string& path, const std::string& text) {
    try {
        OutFile f(path);
        f.s() << text;
        f.close();
        return true;
    } catch (const OutputError&) {
        return false;
    }
}

// Runs body in a child process; returns the child's wait status (body's
// result as the exit status 0 or 1 when it returns).
inline int in_child(const std::function<bool()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
        }
        _exit(ok ? 0 : 1);
    }
    int rc = -1;
    waitpid(pid, &rc, 0);
    return rc;
}

}  // namespace varnok::outtest
