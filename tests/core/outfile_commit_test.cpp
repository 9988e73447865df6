// Putting output files in place when the file system refuses a step: renames,
// links and removals are made to fail here, as on file systems that cannot
// exchange two files, cannot link, or fail with EIO.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "core/errors.hpp"
#include "core/outfile.hpp"
#include "tests/core/outfile_support.hpp"
#include "tests/support/run_program.hpp"

namespace {

// Called before each interposed call with its name and the names it is given;
// a non-zero return fails the call with that errno.
std::function<int(const char* call, const char* from, const char* to, unsigned flags)> refuse;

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

}  // namespace

extern "C" int renameat(int od, const char* from, int nd, const char* to) {
    if (refused("renameat", from, to, 0)) return -1;
    static auto real = next_fn<int (*)(int, const char*, int, const char*)>("renameat");
    return real(od, from, nd, to);
}

extern "C" int renameat2(int od, const char* from, int nd, const char* to, unsigned flags) {
    if (refused("renameat2", from, to, flags)) return -1;
    static auto real = next_fn<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(od, from, nd, to, flags);
}

extern "C" int linkat(int od, const char* from, int nd, const char* to, int flags) {
    if (refused("linkat", from, to, static_cast<unsigned>(flags))) return -1;
    static auto real = next_fn<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(od, from, nd, to, flags);
}

extern "C" int unlinkat(int dir, const char* name, int flags) {
    if (refused("unlinkat", name, "", static_cast<unsigned>(flags))) return -1;
    static auto real = next_fn<int (*)(int, const char*, int)>("unlinkat");
    return real(dir, name, flags);
}

namespace varnok {
namespace {

namespace fs = std::filesystem;
using namespace outtest;

struct Refusing {
    explicit Refusing(decltype(refuse) f) { refuse = std::move(f); }
    ~Refusing() { refuse = nullptr; }
};

bool hidden(const char* name) { return name[0] == '.'; }

// A .top and an .itp as a request writes them: both finished, then put in
// place together.
void write_pair(const std::string& top, const std::string& itp) {
    OutFile t(top);
    t.s() << "new top\n";
    t.finish();
    OutFile i(itp);
    i.s() << "new itp\n";
    i.finish();
    commit_together({&t, &i});
}

// Where two files cannot be exchanged, the earlier .top is kept by a second
// name, so that its own name holds a whole file at every moment; only where
// no second name can be made is it moved aside. Either way a later failure
// puts it back.
TEST(OutFileCommit, WithoutAnExchangeTheEarlierFileKeepsItsName) {
    enum class Fs { Exchanges, Links, Neither };
    for (Fs kind : {Fs::Exchanges, Fs::Links, Fs::Neither}) {
        for (bool itp_fails : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + (itp_fails ? " itp fails" : ""));
            test::Workdir w(false);
            const fs::path dir(w.path());
            const std::string top = w.write("x.top", "old top\n"), itp = w.write("x.itp", "old itp\n");
            bool checked = false, itp_seen = false;
            Refusing r([&](const char* call, const char* from, const char* to, unsigned flags) {
                const std::string c = call;
                if (c == "renameat2" && (flags & RENAME_EXCHANGE) && kind != Fs::Exchanges) return EINVAL;
                if (c == "linkat" && kind == Fs::Neither) return EPERM;
                if (c == "renameat" && hidden(from) && std::string(to) == "x.top" && !itp_seen) {
                    // the moment between keeping the earlier file and renaming the new one in
                    if (kind == Fs::Links) {
                        EXPECT_EQ(slurp(top), "old top\n");
                    }
                    checked = true;
                }
                if (std::string(to) == "x.itp") itp_seen = true;
                if (itp_fails && c == "renameat" && hidden(from) && std::string(to) == "x.itp") return EIO;
                return 0;
            });
            if (itp_fails) {
                EXPECT_THROW(write_pair(top, itp), OutputError);
                EXPECT_EQ(slurp(top), "old top\n");
                EXPECT_EQ(slurp(itp), "old itp\n");
            } else {
                write_pair(top, itp);
                EXPECT_EQ(slurp(top), "new top\n");
                EXPECT_EQ(slurp(itp), "new itp\n");
            }
            EXPECT_EQ(checked, kind != Fs::Exchanges);
            EXPECT_EQ(names_in(dir), (std::set<std::string>{"x.itp", "x.top"}));
        }
    }
}

// When the .itp cannot be put in place and the .top cannot be put back, the
// error names the .top, which holds the new text, and the file that keeps its
// earlier text; that file stays. A kept file that cannot be removed once all
// is in place is reported too.
TEST(OutFileCommit, WhatCannotBePutBackIsNamedWithWhereItsTextIsKept) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    const std::string top = w.write("x.top", "old top\n"), itp = w.write("x.itp", "old itp\n");
    {
        Refusing r([&](const char* call, const char* from, const char* to, unsigned) {
            const std::string c = call;
            if (c == "renameat" && hidden(from) && (std::string(to) == "x.itp" || std::string(to) == "x.top"))
                return EIO;
            return 0;
        });
        try {
            write_pair(top, itp);
            ADD_FAILURE() << "no error";
        } catch (const OutputError& e) {
            const std::regex said("Unable to write file " + itp + "; " + top +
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
            return std::string(call) == "unlinkat" && hidden(from) ? EIO : 0;
        });
        try {
            write_pair(top, itp);
            ADD_FAILURE() << "no error";
        } catch (const OutputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("The files were written, but the earlier text they replaced could "
                                                  "not be removed from ", 0),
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
TEST(OutFileCommit, APairWithAFileRewrittenInPlace) {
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
            return std::string(call) == "renameat" && std::string(to) == "x.itp" ? EIO : 0;
        });
        EXPECT_THROW(write_pair(top, itp), OutputError);
    }
    EXPECT_EQ(slurp(top), "old top\n");
    EXPECT_FALSE(fs::exists(itp));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"top.link", "x.top"}));

    write_pair(top, itp);
    EXPECT_EQ(slurp(dir / "top.link"), "new top\n");
    EXPECT_EQ(slurp(itp), "new itp\n");

    // a dropped or refused file rewritten in place is left whole
    {
        OutFile f(top);
        f.s() << std::string(100000, 'x');
    }
    EXPECT_EQ(slurp(dir / "top.link"), "new top\n");
    {
        OutFile f(top);
        f.s() << std::string(100000, 'x');
        const rlimit small{4096, RLIM_INFINITY};
        rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        auto oldsig = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        EXPECT_THROW(f.close(), OutputError);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldsig);
    }
    EXPECT_EQ(slurp(dir / "top.link"), "new top\n");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"top.link", "x.itp", "x.top"}));

    if (geteuid() != 0) GTEST_SKIP() << "the folder the user may not write needs another user";
    // nobody may write x.top but not its folder, and cannot create x.itp there
    const uid_t nobody = 65534;
    const std::string ro = w.write("ro/x.top", "old top\n");
    fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
    ASSERT_EQ(chown(ro.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0555), 0);
    const int rc = in_child([&] {
        if (setgid(nobody) != 0 || setuid(nobody) != 0) return false;
        try {
            write_pair(ro, (dir / "ro" / "x.itp").string());
        } catch (const OutputError& e) {
            return std::string(e.what()) == "Unable to create file " + (dir / "ro" / "x.itp").string();
        }
        return false;
    });
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc;
    EXPECT_EQ(slurp(ro), "old top\n");
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0755), 0);
}

// Every signal that would end the program, arriving while files are written
// or between their renames, ends it only once no temporary is left and the
// pair is whole (held during the renames, it acts after them).
TEST(OutFileCommit, SignalsThatEndTheProgramAreHeldDuringTheRenames) {
    const rlimit nocore{0, 0};
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGRTMIN + 3}) {
        for (bool at_rename : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (at_rename ? " at the rename" : " while writing"));
            test::Workdir w(false);
            const fs::path dir(w.path());
            const std::string top = w.write("x.top", "old top\n"), itp = (dir / "x.itp").string();
            const int rc = in_child([&] {
                setrlimit(RLIMIT_CORE, &nocore);
                if (at_rename)
                    refuse = [&](const char* call, const char*, const char* to, unsigned) {
                        if (std::string(call).rfind("rename", 0) == 0 && std::string(to) == "x.top") kill(getpid(), sig);
                        return 0;
                    };
                OutFile t(top), i(itp);
                t.s() << "new top\n";
                i.s() << "new itp\n";
                if (!at_rename) {
                    t.s().flush();
                    kill(getpid(), sig);
                }
                commit_together({&t, &i});
                return true;
            });
            EXPECT_TRUE(WIFSIGNALED(rc) && WTERMSIG(rc) == sig) << rc;
            if (at_rename) {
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

// Names of up to 255 characters, reached directly or through a link, and a
// working folder whose absolute path is longer than PATH_MAX.
TEST(OutFileCommit, LongNamesAndDeepFolders) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    for (std::size_t n : {240u, 248u, 255u}) {
        const std::string name(n, 'n');
        fs::remove(dir / "x.gro");
        fs::create_symlink(name, dir / "x.gro");
        for (const std::string& via : {(dir / "x.gro").string(), (dir / name).string()}) {
            OutFile f(via);
            f.s() << "via " << n << '\n';
            f.close();
            EXPECT_EQ(slurp(dir / name), "via " + std::to_string(n) + "\n") << n;
        }
        fs::remove(dir / name);
    }

    const std::string part(200, 'd');
    const int rc = in_child([&] {
        if (chdir(w.path().c_str()) != 0) return false;
        int depth = 0;
        for (; depth < 25; ++depth)
            if (mkdir(part.c_str(), 0755) != 0 || chdir(part.c_str()) != 0) return false;
        std::ofstream("x.gro") << "old\n";
        bool ok = false;
        try {
            OutFile a("x.gro");
            a.s() << "new\n";
            a.close();
            OutFile b("fresh.gro");
            b.s() << "fresh\n";
            b.close();
            ok = slurp("x.gro") == "new\n" && slurp("fresh.gro") == "fresh\n" && names_in(".").size() == 2 &&
                 same_output_file("x.gro", "./x.gro");
        } catch (...) {
        }
        // the deep folders go again from the inside, as no path reaches them
        ::unlink("x.gro");
        ::unlink("fresh.gro");
        for (; depth > 0; --depth)
            if (chdir("..") != 0 || rmdir(part.c_str()) != 0) return false;
        return ok;
    });
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc;
    EXPECT_EQ(names_in(dir), std::set<std::string>{"x.gro"});
}

}  // namespace
}  // namespace varnok
