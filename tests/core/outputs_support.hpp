// Small helpers of the output-file tests.
#pragma once
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "core/errors.hpp"
#include "core/output/outputs.hpp"
#include "core/output/target.hpp"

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

// Hidden names in a folder: temporaries and kept earlier files.
inline std::set<std::string> hidden_in(const std::filesystem::path& dir) {
    std::set<std::string> v;
    for (const std::string& n : names_in(dir))
        if (n[0] == '.') v.insert(n);
    return v;
}

// Writes text to path as one request; the error's message, or nothing when
// it was written.
inline std::optional<std::string> write_error(const std::string& path, const std::string& text) {
    try {
        Outputs out;
        out.add(path).text(text);
        out.commit();
        return std::nullopt;
    } catch (const OutputError& e) {
        return std::string(e.what());
    }
}

// Writes text to path as one request; false when it was refused.
inline bool write_text(const std::string& path, const std::string& text) { return !write_error(path, text); }

// A .top and an .itp as a request writes them: both filled, then put in
// place together.
inline void write_pair(const std::string& top, const std::string& itp, const std::string& top_text = "new top\n",
                       const std::string& itp_text = "new itp\n") {
    Outputs out;
    out.add(top).text(top_text);
    out.add(itp).text(itp_text);
    out.commit();
}

inline struct stat lstat_of(const std::filesystem::path& p) {
    struct stat sb {};
    if (::lstat(p.c_str(), &sb) != 0) sb.st_nlink = 0;
    return sb;
}

// Runs body in a child process; returns the child's wait status (body's
// result as the exit status 0 or 1 when it returns).
inline int in_child(const std::function<bool()>& body) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
        }
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int rc = -1;
    waitpid(pid, &rc, 0);
    return rc;
}

inline bool exited_ok(int rc) { return WIFEXITED(rc) && WEXITSTATUS(rc) == 0; }

// In the parent of a forked child: closes the write end of the pipe p, reads
// what the child writes into it, and waits for the child (its status in rc).
inline std::string drain_child(int p[2], pid_t pid, int& rc) {
    ::close(p[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(p[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(p[0]);
    waitpid(pid, &rc, 0);
    return text;
}

constexpr uid_t nobody = 65534;

// In a child: becomes nobody for good (real, effective and saved ids).
inline bool become_nobody() {
    return setgroups(0, nullptr) == 0 && setresgid(nobody, nobody, nobody) == 0 && setresuid(nobody, nobody, nobody) == 0;
}

// Runs write as the user nobody, in a child: the error's message, "" when it
// wrote, or "child failed" when the child could not run it.
inline std::string error_as_nobody(const std::function<std::optional<std::string>()>& write) {
    int p[2];
    if (pipe(p) != 0) return "child failed";
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(p[0]);
        std::string said = "child failed";
        if (become_nobody()) {
            try {
                said = write().value_or("");
            } catch (...) {
            }
        }
        (void)!::write(p[1], said.data(), said.size());
        _exit(0);
    }
    int rc = -1;
    const std::string said = drain_child(p, pid, rc);
    return exited_ok(rc) ? said : "child failed";
}

inline std::string error_as_nobody(const std::string& path, const std::string& text) {
    return error_as_nobody([&] { return write_error(path, text); });
}

}  // namespace varnok::outtest
