// Putting output files in place when the file system refuses a step, or the
// process ends in the middle: renames and removals are made to fail, or to
// stop the process, here, as on file systems that cannot exchange two files
// or fail with EIO; so are the opening, reading, writing and closing of
// files, and the allocation of memory.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <regex>
#include <optional>
#include <set>
#include <sstream>

#include "core/errors.hpp"
#include "core/output/outputs.hpp"
#include "core/output/target.hpp"
#include "tests/core/outputs_support.hpp"
#include "tests/support/run_program.hpp"

namespace {

// Called before each interposed call with its name and the names it is given;
// a non-zero return fails the call with that errno.
std::function<int(const char* call, const char* from, const char* to, unsigned flags)> refuse;
// Called after each interposed call that succeeded.
std::function<void(const char* call, const char* from, const char* to, unsigned flags)> after;

template <class F>
F next_fn(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int refused(const char* call, const char* from, const char* to, unsigned flags) {
    if (!refuse) return 0;
    const int err = refuse(call, from, to, flags);
    if (err) errno = err;
    return err;
}

int done(int rc, const char* call, const char* from, const char* to, unsigned flags) {
    if (rc == 0 && after) {
        const int err = errno;
        after(call, from, to, flags);
        errno = err;
    }
    return rc;
}

}  // namespace

extern "C" int renameat(int od, const char* from, int nd, const char* to) {
    if (refused("renameat", from, to, 0)) return -1;
    static auto real = next_fn<int (*)(int, const char*, int, const char*)>("renameat");
    return done(real(od, from, nd, to), "renameat", from, to, 0);
}

extern "C" int renameat2(int od, const char* from, int nd, const char* to, unsigned flags) {
    if (refused("renameat2", from, to, flags)) return -1;
    static auto real = next_fn<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return done(real(od, from, nd, to, flags), "renameat2", from, to, flags);
}

extern "C" int linkat(int od, const char* from, int nd, const char* to, int flags) {
    if (refused("linkat", from, to, static_cast<unsigned>(flags))) return -1;
    static auto real = next_fn<int (*)(int, const char*, int, const char*, int)>("linkat");
    return done(real(od, from, nd, to, flags), "linkat", from, to, static_cast<unsigned>(flags));
}

extern "C" int unlinkat(int dir, const char* name, int flags) {
    if (refused("unlinkat", name, "", static_cast<unsigned>(flags))) return -1;
    static auto real = next_fn<int (*)(int, const char*, int)>("unlinkat");
    return done(real(dir, name, flags), "unlinkat", name, "", static_cast<unsigned>(flags));
}

namespace {

// Called before each openat with the name it opens, and before each pread,
// pwrite, ftruncate and close (of a file open for writing) with the name of
// the open file in its folder; a non-zero return fails the call with that
// errno. A close fails after the file is closed, as on NFS, which reports a
// failed write there. Not called from
// within itself.
std::function<int(const char* call, const char* name)> refuse_file;

// The name of the open file fd in its folder, in buf.
const char* name_of_fd(int fd, char (&buf)[PATH_MAX]) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    buf[n < 0 ? 0 : n] = '\0';
    const char* slash = std::strrchr(buf, '/');
    return slash ? slash + 1 : buf;
}

int file_refused(const char* call, const char* name) {
    static thread_local bool inside = false;
    if (!refuse_file || inside) return 0;
    inside = true;
    const int err = refuse_file(call, name);
    inside = false;
    return err;
}

int fd_refused(const char* call, int fd) {
    if (!refuse_file) return 0;
    char buf[PATH_MAX];
    return file_refused(call, name_of_fd(fd, buf));
}

int failed(int err) {
    errno = err;
    return -1;
}

// Allocations by operator new while counted: their number and bytes; the
// one numbered fail_at (from 1) fails, and all fail while no_memory is set.
bool counting = false, no_memory = false;
long allocations = 0, fail_at = 0;
std::size_t allocated = 0;

void* allocate(std::size_t n, const char* real_name) {
    if (counting) {
        ++allocations;
        allocated += n;
        if (allocations == fail_at || no_memory) throw std::bad_alloc();
    }
    using New = void* (*)(std::size_t);
    static const New real_new = next_fn<New>("_Znwm"), real_array = next_fn<New>("_Znam");
    return (real_name[3] == 'w' ? real_new : real_array)(n);
}

}  // namespace

extern "C" int openat(int dir, const char* name, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    if (const int err = file_refused("openat", name)) return failed(err);
    static auto real = next_fn<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, name, flags, mode);
}

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    if (const int err = fd_refused("pread", fd)) return failed(err);
    static auto real = next_fn<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return real(fd, buf, n, at);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    if (const int err = fd_refused("pwrite", fd)) return failed(err);
    static auto real = next_fn<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return real(fd, buf, n, at);
}

extern "C" int ftruncate(int fd, off_t size) {
    if (const int err = fd_refused("ftruncate", fd)) return failed(err);
    static auto real = next_fn<int (*)(int, off_t)>("ftruncate");
    return real(fd, size);
}

extern "C" int close(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    const bool written = flags >= 0 && !(flags & O_PATH) && (flags & O_ACCMODE) != O_RDONLY;
    const int err = written ? fd_refused("close", fd) : 0;
    static auto real = next_fn<int (*)(int)>("close");
    const int rc = real(fd);
    return err ? failed(err) : rc;
}

void* operator new(std::size_t n) { return allocate(n, "_Znwm"); }
void* operator new[](std::size_t n) { return allocate(n, "_Znam"); }

namespace varnok {
namespace {

namespace fs = std::filesystem;
using namespace outtest;

struct Refusing {
    explicit Refusing(decltype(refuse) f, decltype(after) a = nullptr) {
        refuse = std::move(f);
        after = std::move(a);
    }
    ~Refusing() {
        refuse = nullptr;
        after = nullptr;
    }
};

// Allocations of the test's own checks, not counted.
struct NotCounted {
    bool was = counting;
    NotCounted() { counting = false; }
    ~NotCounted() { counting = was; }
};

struct RefusingFiles {
    explicit RefusingFiles(decltype(refuse_file) f) { refuse_file = std::move(f); }
    ~RefusingFiles() { refuse_file = nullptr; }
};

// Counts the allocations of commit(), failing the one numbered fail (from 1;
// 0: none), and every one once no_memory is set.
void counted_commit(Outputs& out, long fail = 0) {
    allocations = 0;
    allocated = 0;
    fail_at = fail;
    counting = true;
    try {
        out.commit();
    } catch (...) {
        counting = no_memory = false;
        throw;
    }
    counting = no_memory = false;
}

bool hidden(const char* name) { return name[0] == '.'; }
bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Every name of the folder has one link: no hard link of a target is made.
void expect_single_links(const fs::path& dir) {
    for (const std::string& n : names_in(dir)) EXPECT_EQ(lstat_of(dir / n).st_nlink, 1u) << n;
}

// Where two files cannot be exchanged, a hidden copy keeps the earlier .top
// while its own name holds it whole until the new one is renamed over it; a
// later failure puts it back. No hard link of it is made at any moment.
TEST(OutputsCommit, WithoutAnExchangeTheEarlierFileKeepsItsName) {
    for (int no_exchange : {0, EINVAL, ENOSYS, ENOTSUP}) {
        for (bool itp_fails : {false, true}) {
            SCOPED_TRACE(std::string(no_exchange ? std::strerror(no_exchange) : "exchanges") +
                         (itp_fails ? ", the .itp fails" : ""));
            test::Workdir w(false);
            const fs::path dir(w.path());
            const std::string top = w.write("x.top", "old top\n"), itp = w.write("x.itp", "old itp\n");
            bool checked = false, itp_seen = false, linked = false;
            Refusing r([&](const char* call, const char* from, const char* to, unsigned flags) {
                expect_single_links(dir);
                if (is(call, "linkat")) linked = true;
                if (is(call, "renameat2") && (flags & RENAME_EXCHANGE) && no_exchange) return no_exchange;
                if (is(call, "renameat") && hidden(from) && is(to, "x.top") && !itp_seen) {
                    // the moment between keeping the earlier file and renaming the new one in
                    EXPECT_EQ(slurp(top), "old top\n");
                    bool kept = false;
                    for (const std::string& n : hidden_in(dir))
                        if (n != from && slurp(dir / n) == "old top\n") kept = true;
                    EXPECT_TRUE(kept) << "a hidden copy of the earlier .top";
                    checked = true;
                }
                if (is(to, "x.itp")) itp_seen = true;
                if (itp_fails && is(call, "renameat") && hidden(from) && is(to, "x.itp")) return EIO;
                return 0;
            });
            if (itp_fails) {
                try {
                    write_pair(top, itp);
                    ADD_FAILURE() << "no error";
                } catch (const OutputError& e) {
                    EXPECT_EQ(std::string(e.what()), "Unable to write file " + itp + ": Input/output error");
                }
                EXPECT_EQ(slurp(top), "old top\n");
                EXPECT_EQ(slurp(itp), "old itp\n");
            } else {
                write_pair(top, itp);
                EXPECT_EQ(slurp(top), "new top\n");
                EXPECT_EQ(slurp(itp), "new itp\n");
            }
            EXPECT_EQ(checked, no_exchange != 0);
            EXPECT_FALSE(linked);
            expect_single_links(dir);
            EXPECT_EQ(names_in(dir), (std::set<std::string>{"x.itp", "x.top"}));
        }
    }
}

// When the .itp cannot be put in place and the .top cannot be put back, the
// error names the .top, which holds the new text, and the file that keeps its
// earlier text, by a path that reaches it; that file stays. A kept file that
// cannot be removed once all is in place is reported too.
TEST(OutputsCommit, WhatCannotBePutBackIsNamedWithWhereItsTextIsKept) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    const std::string top = w.write("x.top", "old top\n"), itp = w.write("x.itp", "old itp\n");
    {
        Refusing r([&](const char* call, const char* from, const char* to, unsigned) {
            if (is(call, "renameat") && hidden(from) && (is(to, "x.itp") || is(to, "x.top"))) return EIO;
            return 0;
        });
        try {
            write_pair(top, itp);
            ADD_FAILURE() << "no error";
        } catch (const OutputError& e) {
            const std::regex said("Unable to write file " + itp + ": Input/output error; " + top +
                                  " holds the new text, its earlier text is kept in (.*/(\\.x\\.top\\.[A-Za-z0-9]{6}))");
            std::smatch m;
            const std::string what = e.what();
            ASSERT_TRUE(std::regex_match(what, m, said)) << what;
            EXPECT_EQ(fs::canonical(fs::path(m[1].str()).parent_path()), fs::canonical(dir));
            EXPECT_EQ(slurp(dir / m[2].str()), "old top\n");
            EXPECT_EQ(names_in(dir), (std::set<std::string>{"x.itp", "x.top", m[2].str()}));
            fs::remove(dir / m[2].str());
        }
        EXPECT_EQ(slurp(top), "new top\n");
        EXPECT_EQ(slurp(itp), "old itp\n");
    }
    {
        Refusing r([&](const char* call, const char* from, const char*, unsigned) {
            return is(call, "unlinkat") && hidden(from) ? EIO : 0;
        });
        try {
            write_pair(top, itp);
            ADD_FAILURE() << "no error";
        } catch (const OutputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("The files were written, but the earlier text they replaced could "
                                                  "not be removed from " + (dir / ".x.top.").string(), 0),
                      0u)
                << e.what();
        }
    }
    EXPECT_EQ(slurp(top), "new top\n");
    EXPECT_EQ(slurp(itp), "new itp\n");
    EXPECT_EQ(names_in(dir).size(), 3u) << "the earlier .top stays where it was said to be";
}

// A file rewritten in place (here: hard-linked) is changed only once the
// whole request is ready, after the files replaced through temporaries are
// in place, and is left as it was when any of them fails.
TEST(OutputsCommit, APairWithAFileRewrittenInPlace) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    const std::string top = w.write("x.top", "old top\n");
    fs::create_hard_link(top, dir / "top.link");
    const std::string itp = (dir / "x.itp").string();
    fs::create_directory(itp);   // the .itp cannot be created
    EXPECT_THROW(write_pair(top, itp), OutputError);
    EXPECT_EQ(slurp(top), "old top\n");
    EXPECT_EQ(slurp(dir / "top.link"), "old top\n");

    // the .itp is created, but cannot be put in place
    fs::remove(itp);
    {
        Refusing r([&](const char* call, const char*, const char* to, unsigned) {
            return is(call, "renameat") && is(to, "x.itp") ? EIO : 0;
        });
        EXPECT_THROW(write_pair(top, itp), OutputError);
    }
    EXPECT_EQ(slurp(top), "old top\n");
    EXPECT_FALSE(fs::exists(itp));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"top.link", "x.top"}));

    write_pair(top, itp);
    EXPECT_EQ(slurp(dir / "top.link"), "new top\n");
    EXPECT_EQ(slurp(itp), "new itp\n");

    // a request dropped or refused with a file rewritten in place leaves it whole
    {
        Outputs out;
        out.add(top).text(std::string(100000, 'x'));
    }
    EXPECT_EQ(slurp(dir / "top.link"), "new top\n");
    {
        Outputs out;
        out.add(top).text(std::string(100000, 'x'));
        const rlimit small{4096, RLIM_INFINITY};
        rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        auto oldsig = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        EXPECT_THROW(out.commit(), OutputError);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldsig);
    }
    EXPECT_EQ(slurp(dir / "top.link"), "new top\n");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"top.link", "x.itp", "x.top"}));

    if (geteuid() != 0) GTEST_SKIP() << "the folder the user may not write needs another user";
    // nobody may write x.top but not its folder, and cannot create x.itp there
    const std::string ro = w.write("ro/x.top", "old top\n");
    const std::string ro_itp = (dir / "ro" / "x.itp").string();
    fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
    ASSERT_EQ(chown(ro.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0555), 0);
    EXPECT_EQ(error_as_nobody([&]() -> std::optional<std::string> {
                  try {
                      write_pair(ro, ro_itp);
                      return std::nullopt;
                  } catch (const OutputError& e) {
                      return std::string(e.what());
                  }
              }),
              "Unable to create file " + ro_itp + ": Permission denied");
    EXPECT_EQ(slurp(ro), "old top\n");
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0755), 0);
}

// Every signal that would end the program, sent while a commit runs, is held
// until the commit is over and then ends the program by that signal: the
// pair is whole (new, or old when the commit failed) and no temporary is
// left. One sent before the commit ends it with nothing changed.
TEST(OutputsCommit, SignalsThatEndTheProgramAreHeldDuringTheCommit) {
    const rlimit nocore{0, 0};
    enum class When { WhileFilling, AtTheRename, AtTheRenameOfAFailingCommit };
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGRTMIN + 3}) {
        for (When when : {When::WhileFilling, When::AtTheRename, When::AtTheRenameOfAFailingCommit}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + ", case " + std::to_string(static_cast<int>(when)));
            test::Workdir w(false);
            const fs::path dir(w.path());
            const std::string top = w.write("x.top", "old top\n"), itp = (dir / "x.itp").string();
            const int rc = in_child([&] {
                setrlimit(RLIMIT_CORE, &nocore);
                if (when != When::WhileFilling)
                    refuse = [&](const char* call, const char*, const char* to, unsigned) {
                        if (std::strncmp(call, "rename", 6) == 0 && is(to, "x.top")) kill(getpid(), sig);
                        if (when == When::AtTheRenameOfAFailingCommit && is(to, "x.itp")) return EIO;
                        return 0;
                    };
                Outputs out;
                out.add(top).text("new top\n");
                out.add(itp).text("new itp\n");
                if (when == When::WhileFilling) kill(getpid(), sig);
                try {
                    out.commit();
                } catch (const OutputError&) {
                }
                return true;
            });
            EXPECT_TRUE(WIFSIGNALED(rc) && WTERMSIG(rc) == sig) << rc;
            if (when == When::AtTheRename) {
                EXPECT_EQ(slurp(top), "new top\n");
                EXPECT_EQ(slurp(itp), "new itp\n");
                EXPECT_EQ(names_in(dir), (std::set<std::string>{"x.itp", "x.top"}));
            } else {
                EXPECT_EQ(slurp(top), "old top\n");
                EXPECT_EQ(names_in(dir), std::set<std::string>{"x.top"});
            }
        }
    }
}

// A process that crashes or is killed right after x.top was exchanged with
// its new text leaves the earlier text on disk, in x.top or in a hidden
// file beside it; x.itp is untouched.
TEST(OutputsCommit, ACrashAfterAnExchangeKeepsTheEarlierText) {
    const rlimit nocore{0, 0};
    struct Case {
        const char* what;
        int sig;
        void (*crash)();
    };
    const Case cases[] = {
        {"SIGSEGV", SIGSEGV, [] { raise(SIGSEGV); }},
        {"SIGBUS", SIGBUS, [] { raise(SIGBUS); }},
        {"abort", SIGABRT, [] { std::abort(); }},
        {"SIGKILL", SIGKILL, [] { raise(SIGKILL); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Workdir w(false);
        const fs::path dir(w.path());
        const std::string top = w.write("x.top", "old top\n"), itp = w.write("x.itp", "old itp\n");
        const int rc = in_child([&] {
            setrlimit(RLIMIT_CORE, &nocore);
            if (c.sig != SIGKILL) std::signal(c.sig, SIG_DFL);   // not the sanitizer's report
            refuse = nullptr;
            after = [&](const char* call, const char*, const char* to, unsigned flags) {
                if (is(call, "renameat2") && (flags & RENAME_EXCHANGE) && is(to, "x.top")) c.crash();
            };
            write_pair(top, itp);
            return true;
        });
        after = nullptr;
        EXPECT_TRUE(WIFSIGNALED(rc) && WTERMSIG(rc) == c.sig) << rc;
        bool kept = slurp(top) == "old top\n";
        for (const std::string& n : hidden_in(dir))
            if (slurp(dir / n) == "old top\n") kept = true;
        EXPECT_TRUE(kept) << "the earlier x.top is gone";
        EXPECT_EQ(slurp(itp), "old itp\n");
        expect_single_links(dir);
    }
}

// Killed between keeping the earlier x.top and renaming the new one in, on a
// file system without an exchange, a run leaves x.top whole with one link:
// the next run replaces it as before, not in place.
TEST(OutputsCommit, AKilledRunLeavesNothingThatChangesLaterRuns) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    const std::string top = w.write("x.top", "old top\n"), itp = w.write("x.itp", "old itp\n");
    const int rc = in_child([&] {
        refuse = [&](const char* call, const char* from, const char* to, unsigned flags) {
            if (is(call, "renameat2") && (flags & RENAME_EXCHANGE)) return EINVAL;
            if (is(call, "renameat") && hidden(from) && is(to, "x.top")) raise(SIGKILL);
            return 0;
        };
        write_pair(top, itp);
        return true;
    });
    EXPECT_TRUE(WIFSIGNALED(rc) && WTERMSIG(rc) == SIGKILL) << rc;
    EXPECT_EQ(slurp(top), "old top\n");
    EXPECT_EQ(slurp(itp), "old itp\n");
    EXPECT_EQ(lstat_of(top).st_nlink, 1u);
    expect_single_links(dir);

    const ino_t ino = lstat_of(top).st_ino;
    write_pair(top, itp);
    EXPECT_EQ(slurp(top), "new top\n");
    EXPECT_EQ(slurp(itp), "new itp\n");
    EXPECT_NE(lstat_of(top).st_ino, ino) << "replaced, not rewritten in place";
    EXPECT_EQ(lstat_of(top).st_nlink, 1u);
}

bool valid_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string times(std::size_t n, const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < n; ++i) r += s;
    return r;
}

// Names of up to 255 characters, reached directly or through a link; long
// UTF-8 names whose temporaries are cut at a character; a working folder
// whose absolute path is longer than PATH_MAX.
TEST(OutputsCommit, LongNamesAndDeepFolders) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    for (std::size_t n : {240u, 248u, 255u}) {
        const std::string name(n, 'n');
        fs::remove(dir / "x.gro");
        fs::create_symlink(name, dir / "x.gro");
        for (const std::string& via : {(dir / "x.gro").string(), (dir / name).string()}) {
            ASSERT_TRUE(write_text(via, "via " + std::to_string(n) + "\n")) << n;
            EXPECT_EQ(slurp(dir / name), "via " + std::to_string(n) + "\n") << n;
        }
        fs::remove(dir / name);
    }
    fs::remove(dir / "x.gro");

    const std::string utf8_names[] = {
        times(120, "\xC3\xA9") + ".top",         // 244 bytes
        times(125, "\xC3\xA9") + ".top",         // 254: the temporary's name is cut
        "a" + times(125, "\xC3\xA9") + ".top",   // 255
        times(83, "\xE2\x82\xAC") + ".top",      // 253, three-byte characters
        times(62, "\xF0\x9D\x84\x9E") + ".top",  // 252, four-byte characters
    };
    for (const std::string& name : utf8_names) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        std::set<std::string> temporaries;
        Refusing r([&](const char* call, const char* from, const char*, unsigned) {
            if (std::strncmp(call, "rename", 6) == 0) temporaries.insert(from);
            return 0;
        });
        for (const char* text : {"new\n", "replaced\n"}) {   // a new file, then one replaced
            ASSERT_TRUE(write_text((dir / name).string(), text));
            EXPECT_EQ(slurp(dir / name), text);
        }
        EXPECT_EQ(temporaries.size(), 2u);
        for (const std::string& t : temporaries) {
            EXPECT_TRUE(valid_utf8(t)) << t;
            EXPECT_LE(t.size(), 255u) << t;
        }
        EXPECT_EQ(names_in(dir), std::set<std::string>{name});
        fs::remove(dir / name);
    }

    const std::string level(200, 'd');
    const int rc = in_child([&] {
        if (chdir(w.path().c_str()) != 0) return false;
        int depth = 0;
        for (; depth < 25; ++depth)
            if (mkdir(level.c_str(), 0755) != 0 || chdir(level.c_str()) != 0) return false;
        std::ofstream("x.gro") << "old\n";
        bool ok = false;
        try {
            ok = write_text("x.gro", "new\n") && write_text("fresh.gro", "fresh\n") && slurp("x.gro") == "new\n" &&
                 slurp("fresh.gro") == "fresh\n" && names_in(".").size() == 2 && same_output_file("x.gro", "./x.gro");
        } catch (...) {
        }
        // the deep folders go again from the inside, as no path reaches them
        ::unlink("x.gro");
        ::unlink("fresh.gro");
        for (; depth > 0; --depth)
            if (chdir("..") != 0 || rmdir(level.c_str()) != 0) return false;
        return ok;
    });
    EXPECT_TRUE(exited_ok(rc)) << rc;
    EXPECT_TRUE(names_in(dir).empty());
}

// In a folder whose absolute path is longer than PATH_MAX, reached through
// links, what cannot be put back is named by a path through those links that
// reaches the file keeping the earlier text.
TEST(OutputsCommit, WhatCannotBePutBackInADeepFolderIsNamedByAPathThatReachesIt) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    const std::string level(200, 'd');
    std::string half;   // 12 levels: a link's text must fit PATH_MAX; lnk/more reaches 24
    for (int i = 0; i < 12; ++i) half += (half.empty() ? "" : "/") + level;
    const int rc = in_child([&] {
        if (chdir(w.path().c_str()) != 0) return false;
        int depth = 0;
        for (; depth < 24; ++depth) {
            if (depth == 12 && symlink(half.c_str(), "more") != 0) return false;
            if (mkdir(level.c_str(), 0755) != 0 || chdir(level.c_str()) != 0) return false;
        }
        std::ofstream("x.top") << "old top\n";
        std::ofstream("x.itp") << "old itp\n";
        for (; depth > 0; --depth)
            if (chdir("..") != 0) return false;
        if (symlink(half.c_str(), "lnk") != 0) return false;
        bool ok = false;
        {
            Refusing r([&](const char* call, const char* from, const char* to, unsigned) {
                if (is(call, "renameat") && hidden(from) && (is(to, "x.itp") || is(to, "x.top"))) return EIO;
                return 0;
            });
            try {
                write_pair("lnk/more/x.top", "lnk/more/x.itp");
            } catch (const OutputError& e) {
                const std::regex said("Unable to write file lnk/more/x.itp: Input/output error; lnk/more/x.top holds "
                                      "the new text, its earlier text is kept in (lnk/more/\\.x\\.top\\.[A-Za-z0-9]{6})");
                std::smatch m;
                const std::string what = e.what();
                ok = std::regex_match(what, m, said) && slurp(m[1].str()) == "old top\n";
                if (!ok) std::fprintf(stderr, "said: %s\n", what.c_str());
            }
        }
        ok = ok && slurp("lnk/more/x.top") == "new top\n" && slurp("lnk/more/x.itp") == "old itp\n";
        // the deep folders go again from the inside, as no path reaches them
        if (chdir("lnk/more") != 0) return false;
        for (const std::string& n : names_in(".")) ::unlink(n.c_str());
        for (int up = 24; up > 0; --up) {
            if (chdir("..") != 0 || rmdir(level.c_str()) != 0) return false;
            if (up == 13) ::unlink("more");
        }
        ::unlink("lnk");
        return ok;
    });
    EXPECT_TRUE(exited_ok(rc)) << rc;
    EXPECT_TRUE(names_in(dir).empty());
}


// --- running out of memory --------------------------------------------------

// A request of the allocation tests: a new x.txt first (when with_new), then
// x.top replaced and x.itp, replaced or (hard-linked) rewritten in place.
struct RequestCase {
    const char* what;
    bool with_new;
    bool itp_linked;
    bool no_exchange;   // where copies of the earlier files are kept
    const char* itp_text;
};

const RequestCase request_cases[] = {
    {"a pair replaced", false, false, false, "new itp, a longer text\n"},
    {"a new file, then a pair replaced without an exchange", true, false, true, "new itp, a longer text\n"},
    {"a hard-linked .itp with a longer text", false, true, false, "new itp, a longer text\n"},
    {"a new file, then a hard-linked .itp with a shorter text", true, true, false, "new\n"},
};

void set_up(const test::Workdir& w, const RequestCase& c) {
    w.write("x.top", "old top\n");
    w.write("x.itp", "old itp text\n");
    if (c.itp_linked) fs::create_hard_link(fs::path(w.path()) / "x.itp", fs::path(w.path()) / "itp.link");
}

void fill(Outputs& out, const test::Workdir& w, const RequestCase& c) {
    const fs::path dir(w.path());
    if (c.with_new) out.add((dir / "x.txt").string()).text("new txt\n");
    out.add((dir / "x.top").string()).text("new top\n");
    out.add((dir / "x.itp").string()).text(c.itp_text);
}

// The request's files hold their earlier texts, and nothing else is there.
void expect_earlier(const test::Workdir& w, const RequestCase& c, const std::set<std::string>& before) {
    const fs::path dir(w.path());
    EXPECT_EQ(slurp(dir / "x.top"), "old top\n");
    EXPECT_EQ(slurp(dir / "x.itp"), "old itp text\n");
    if (c.itp_linked) {
        EXPECT_EQ(slurp(dir / "itp.link"), "old itp text\n");
    }
    EXPECT_EQ(names_in(dir), before);
}

void expect_new(const test::Workdir& w, const RequestCase& c, const std::set<std::string>& before) {
    const fs::path dir(w.path());
    EXPECT_EQ(slurp(dir / "x.top"), "new top\n");
    EXPECT_EQ(slurp(dir / "x.itp"), c.itp_text);
    if (c.itp_linked) {
        EXPECT_EQ(slurp(dir / "itp.link"), c.itp_text);
    }
    std::set<std::string> names = before;
    if (c.with_new) names.insert("x.txt");
    EXPECT_EQ(names_in(dir), names);
}

int no_exchange_for(const RequestCase& c, const char* call, unsigned flags) {
    return c.no_exchange && is(call, "renameat2") && (flags & RENAME_EXCHANGE) ? EINVAL : 0;
}

// Each allocation of a commit made to fail in turn: the commit fails saying
// that memory ran out, and every file keeps its earlier text, with no hidden
// file left; or, where the failure was met by a fallback, it writes them all.
TEST(OutputsCommit, AnAllocationThatFailsInACommitIsAnErrorThatPutsEverythingBack) {
    for (const RequestCase& c : request_cases) {
        SCOPED_TRACE(c.what);
        Refusing r([&](const char* call, const char*, const char*, unsigned flags) {
            return no_exchange_for(c, call, flags);
        });
        long total = 0;
        {
            test::Workdir w(false);
            set_up(w, c);
            Outputs out;
            fill(out, w, c);
            counted_commit(out);
            total = allocations;
        }
        ASSERT_GT(total, 0);
        int refused = 0;
        for (long k = 1; k <= total; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total));
            test::Workdir w(false);
            set_up(w, c);
            const auto before = names_in(w.path());
            Outputs out;
            fill(out, w, c);
            try {
                counted_commit(out, k);
                expect_new(w, c, before);
            } catch (const OutputError& e) {
                ++refused;
                const std::regex said("Unable to write file .*/x\\.(txt|top|itp): Cannot allocate memory");
                EXPECT_TRUE(std::regex_match(std::string(e.what()), said)) << e.what();
                expect_earlier(w, c, before);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "threw " << e.what();
            }
        }
        EXPECT_GT(refused, 0);
    }
}

// With no memory left from the moment the first file is placed, a commit
// still places every file, and one whose .itp fails still puts every file
// back (only its message then finds no memory).
TEST(OutputsCommit, NothingIsAllocatedOnceAFileIsPlaced) {
    for (const RequestCase& c : request_cases) {
        for (bool itp_fails : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (itp_fails ? ", the .itp fails" : ""));
            test::Workdir w(false);
            set_up(w, c);
            const auto before = names_in(w.path());
            Outputs out;
            fill(out, w, c);
            int itp_closes = 0;
            Refusing r(
                [&](const char* call, const char*, const char* to, unsigned flags) {
                    if (itp_fails && !c.itp_linked && is(call, "renameat") && is(to, "x.itp")) return EIO;
                    return no_exchange_for(c, call, flags);
                },
                [&](const char* call, const char*, const char* to, unsigned) {
                    if (std::strncmp(call, "rename", 6) == 0 && !hidden(to)) no_memory = true;
                });
            RefusingFiles rf([&](const char* call, const char* name) {
                if (is(call, "pwrite") && !hidden(name)) no_memory = true;
                if (itp_fails && is(call, "close") && is(name, "x.itp") && ++itp_closes == 1) return EIO;
                return 0;
            });
            if (itp_fails) {
                EXPECT_ANY_THROW(counted_commit(out));
                expect_earlier(w, c, before);
            } else {
                EXPECT_NO_THROW(counted_commit(out));
                expect_new(w, c, before);
            }
        }
    }
}

// --- without an exchange ------------------------------------------------------

// Where files cannot be exchanged, the file whose earlier text is largest is
// renamed last, with no copy of it made at any moment, whatever the order of
// the request, and a failure of its rename still puts every file back. The
// copies of the others take no memory of their size.
TEST(OutputsCommit, WithoutAnExchangeTheLargestEarlierFileIsRenamedLastAndNotCopied) {
    struct File {
        const char* name;
        std::size_t old_size;   // 0: not there yet
    };
    struct Case {
        const char* what;
        std::vector<File> files;
    };
    const std::size_t large = 1 << 20;
    const Case cases[] = {
        {"the .itp first", {{"x.itp", large}, {"x.top", 8}}},
        {"a new file after the .itp", {{"x.top", 8}, {"x.itp", large}, {"FFderiv.txt", 0}}},
        {"another large file after the .itp", {{"x.top", 8}, {"x.itp", large}, {"x.txt", large / 2}}},
    };
    for (const Case& c : cases) {
        for (bool last_fails : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (last_fails ? ", its rename fails" : ""));
            test::Workdir w(false);
            const fs::path dir(w.path());
            auto earlier = [](const File& f) { return std::string(f.old_size - 1, f.name[2]) + "\n"; };
            auto later = [](const File& f) { return std::string("new ") + f.name + "\n"; };
            for (const File& f : c.files)
                if (f.old_size) w.write(f.name, earlier(f));
            const std::string earlier_itp = slurp(dir / "x.itp");
            const auto before = names_in(dir);
            std::vector<std::string> renamed;   // temporaries renamed to their files, until one fails
            bool failed = false;
            Refusing r([&](const char* call, const char* from, const char* to, unsigned flags) {
                const NotCounted not_counted;
                if (is(call, "renameat2") && (flags & RENAME_EXCHANGE)) return EINVAL;
                if (is(call, "renameat") && hidden(from) && !hidden(to) && !failed) {
                    renamed.push_back(to);
                    for (const std::string& n : hidden_in(dir))
                        EXPECT_NE(slurp(dir / n), earlier_itp) << "a copy of the earlier .itp";
                    failed = last_fails && is(to, "x.itp");
                    if (failed) return EIO;
                }
                return 0;
            });
            Outputs out;
            for (const File& f : c.files) out.add((dir / f.name).string()).text(later(f));
            if (last_fails) {
                EXPECT_THROW(counted_commit(out), OutputError);
                for (const File& f : c.files)
                    EXPECT_TRUE(!f.old_size || slurp(dir / f.name) == earlier(f)) << f.name << " changed";
                EXPECT_EQ(names_in(dir), before);
            } else {
                counted_commit(out);
                for (const File& f : c.files) EXPECT_EQ(slurp(dir / f.name), later(f)) << f.name;
                EXPECT_EQ(names_in(dir).size(), c.files.size());
                EXPECT_LT(allocated, 64u << 10) << "bytes allocated by the commit";
            }
            ASSERT_FALSE(renamed.empty());
            EXPECT_EQ(renamed.back(), "x.itp");
        }
    }
}

// --- a folder where no file may be made -----------------------------------------

// When the temporary may not be made (EPERM: an immutable folder, or a
// snapshot; EACCES: a folder the user may not write), a file that is there is
// rewritten in place; a new file, or any other failure, is refused as before.
TEST(OutputsCommit, WhereNoTemporaryMayBeMadeAFileThereIsRewrittenInPlace) {
    struct Case {
        int err;
        const char* name;
        const char* said;   // after "Unable to create file <path>: "; empty: written in place
    };
    const Case cases[] = {
        {EPERM, "x.gro", ""},
        {EACCES, "x.gro", ""},
        {ENOSPC, "x.gro", "No space left on device"},
        {EIO, "x.gro", "Input/output error"},
        {EPERM, "new.gro", "Operation not permitted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::strerror(c.err));
        test::Workdir w(false);
        const fs::path dir(w.path());
        w.write("x.gro", "old\n");
        const auto before = names_in(dir);
        const ino_t ino = lstat_of(dir / "x.gro").st_ino;
        const std::string path = (dir / c.name).string();
        std::optional<std::string> said;
        {
            RefusingFiles rf([&](const char* call, const char* name) {
                return is(call, "openat") && hidden(name) ? c.err : 0;
            });
            said = write_error(path, "new\n");
        }
        if (*c.said) {
            EXPECT_EQ(said.value_or(""), "Unable to create file " + path + ": " + c.said);
            EXPECT_EQ(slurp(dir / "x.gro"), "old\n");
        } else {
            EXPECT_EQ(said.value_or(""), "");
            EXPECT_EQ(slurp(dir / "x.gro"), "new\n");
        }
        EXPECT_EQ(lstat_of(dir / "x.gro").st_ino, ino);
        EXPECT_EQ(names_in(dir), before);
    }
}

// --- files rewritten in place ----------------------------------------------------

// The one window of a file rewritten in place, as the header tells it: a
// longer text is written tail first and head right after, a shorter one is
// written and then cut. A run killed in between leaves the earlier head with
// the new tail, or the new text with the earlier end.
TEST(OutputsCommit, AKillWhileAFileIsRewrittenInPlaceLeavesWhatTheHeaderTells) {
    struct Case {
        const char* what;
        std::string earlier, later;
        const char* killed_at;   // the call on x.gro
        std::string left;
    };
    const Case cases[] = {
        {"longer", "earlier text\n", "the new text, longer\n", "pwrite", "earlier text\n longer\n"},
        {"shorter", "the earlier text, longer\n", "new text\n", "ftruncate", "new text\ner text, longer\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.left.size(), std::max(c.earlier.size(), c.later.size()));
        test::Workdir w(false);
        const fs::path dir(w.path());
        w.write("x.gro", c.earlier);
        fs::create_hard_link(dir / "x.gro", dir / "y.gro");
        const int rc = in_child([&] {
            int calls = 0;
            refuse_file = [&](const char* call, const char* name) {
                if (is(name, "x.gro") && is(call, c.killed_at) && ++calls == (is(call, "pwrite") ? 2 : 1))
                    raise(SIGKILL);
                return 0;
            };
            return write_text((dir / "x.gro").string(), c.later);
        });
        EXPECT_TRUE(WIFSIGNALED(rc) && WTERMSIG(rc) == SIGKILL) << rc;
        EXPECT_EQ(slurp(dir / "x.gro"), c.left);
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"x.gro", "y.gro"}));
    }
}

// --- a failed close ---------------------------------------------------------------

// A close that fails (as NFS reports a delayed write error) is a write error
// of its file: what was placed is put back, and what cannot be is told, with
// why (its earlier text could not be read, or not be written back).
TEST(OutputsCommit, AFailedCloseIsAWriteErrorThatPutsBackWhatItCan) {
    struct Case {
        const char* what;
        bool itp_linked;       // rewritten in place
        const char* closing;   // the file whose close fails: "x.itp", "temp" (the .top's), "null"
        int err;
        bool every_close;      // also when it is put back
        bool unreadable;       // its earlier text cannot be read
        const char* left;      // what the message adds after the cause, @ for the .itp's path
        bool itp_new;          // the .itp is left with its new text
    };
    const Case cases[] = {
        {"an .itp rewritten in place", true, "x.itp", EIO, false, false, "", false},
        {"an .itp rewritten in place, over quota", true, "x.itp", EDQUOT, false, false, "", false},
        {"the temporary of the .top", false, "temp", ENOSPC, false, false, "", false},
        {"an .itp that cannot be written back", true, "x.itp", EIO, true, false,
         "; @ holds the new text, its earlier text could not be written back: Input/output error", false},
        {"an .itp that cannot be read back", true, "x.itp", EIO, false, true,
         "; @ holds the new text, its earlier text could not be read back", true},
        {"a file written directly", false, "null", EIO, false, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Workdir w(false);
        const fs::path dir(w.path());
        const std::string top = w.write("x.top", "old top\n"), itp = w.write("x.itp", "old itp\n");
        if (c.itp_linked) fs::create_hard_link(itp, dir / "itp.link");
        const auto before = names_in(dir);
        int closes = 0;
        std::optional<std::string> said;
        {
            RefusingFiles rf([&](const char* call, const char* name) {
                if (c.unreadable && is(call, "pread") && is(name, "x.itp")) return EIO;
                const bool closing =
                    is(c.closing, "temp") ? std::strncmp(name, ".x.top.", 7) == 0 : is(name, c.closing);
                if (is(call, "close") && closing && (c.every_close || ++closes == 1)) return c.err;
                return 0;
            });
            if (is(c.closing, "null")) {
                said = write_error("/dev/null", "nothing\n");
            } else {
                try {
                    write_pair(top, itp);
                } catch (const OutputError& e) {
                    said = e.what();
                }
            }
        }
        const std::string failed = is(c.closing, "null") ? "/dev/null" : is(c.closing, "temp") ? top : itp;
        std::string left = c.left;
        if (const auto at = left.find('@'); at != std::string::npos) left.replace(at, 1, itp);
        EXPECT_EQ(said.value_or("(written)"), "Unable to write file " + failed + ": " + std::strerror(c.err) + left);
        EXPECT_EQ(slurp(top), "old top\n");
        EXPECT_EQ(slurp(itp), c.itp_new ? "new itp\n" : "old itp\n");
        EXPECT_EQ(names_in(dir), before);
    }
}

}  // namespace
}  // namespace varnok
