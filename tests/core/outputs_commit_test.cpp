// Putting output files in place when the file system refuses a step, or the
// process ends in the middle: renames and removals are made to fail, or to
// stop the process, here, as on file systems that cannot exchange two files
// or fail with EIO.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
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

}  // namespace
}  // namespace varnok
