// The thread count of varnok.ini reaches the linear-algebra library: the
// program waiting at its main menu has no more threads alive than it says.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.hpp"

extern char** environ;

namespace varnok::test {
namespace {

namespace fs = std::filesystem;

const char* const blasvar = "OPENBLAS_NUM_THREADS";
const char* const markervar = "VARNOK_BLAS_RESTART";
const std::string menu_last = " 10 Other functions";

// An environment with one variable set, or removed when there is no value.
std::vector<std::string> with(const std::vector<std::string>& from, const std::string& name,
                              const std::optional<std::string>& value) {
    std::vector<std::string> env;
    for (const auto& e : from) {
        if (e.compare(0, name.size() + 1, name + "=") != 0) env.push_back(e);
    }
    if (value) env.push_back(name + "=" + *value);
    return env;
}

// The environment of this test process with one variable set or removed.
std::vector<std::string> environment_with(const std::string& name, const std::optional<std::string>& value) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return with(env, name, value);
}

// The dynamic loader named in the program file (its PT_INTERP), or empty.
std::string program_loader() {
    std::ifstream f(VARNOK_EXE, std::ios::binary);
    Elf64_Ehdr eh;
    if (!f.read(reinterpret_cast<char*>(&eh), sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64)
        return fs::exists("/lib64/ld-linux-x86-64.so.2") ? "/lib64/ld-linux-x86-64.so.2" : "";
    for (int k = 0; k < eh.e_phnum; ++k) {
        Elf64_Phdr ph;
        f.seekg(static_cast<std::streamoff>(eh.e_phoff + k * eh.e_phentsize));
        if (!f.read(reinterpret_cast<char*>(&ph), sizeof ph)) break;
        if (ph.p_type != PT_INTERP) continue;
        std::string path(ph.p_filesz, '\0');
        f.seekg(static_cast<std::streamoff>(ph.p_offset));
        if (!f.read(&path[0], static_cast<std::streamsize>(path.size()))) break;
        return path.substr(0, path.find('\0'));
    }
    return "";
}

// The program started on a structure with a pipe as its standard input, so
// that it can be looked at while it waits for an answer; through a launcher
// (the dynamic loader, valgrind) when one is given.
class LiveRun {
public:
    LiveRun(const Workdir& w, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::vector<std::string>& launcher = {})
        : w_(w) {
        std::vector<std::string> argv = launcher;
        argv.push_back(VARNOK_EXE);
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> av, ev;
        for (auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
        av.push_back(nullptr);
        std::vector<std::string> envcopy = env;
        for (auto& e : envcopy) ev.push_back(const_cast<char*>(e.c_str()));
        ev.push_back(nullptr);
        const std::string out = w.path() + "/.stdout", err = w.path() + "/.stderr";
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[0], 0);
            close(fds[0]);
            close(fds[1]);
            if (chdir(w.path().c_str()) != 0) _exit(127);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || e < 0) _exit(127);
            dup2(o, 1);
            dup2(e, 2);
            if (launcher.empty()) execve(av[0], av.data(), ev.data());
            else execvpe(av[0], av.data(), ev.data());
            _exit(127);
        }
        close(fds[0]);
        in_ = fds[1];
    }
    ~LiveRun() {
        if (in_ >= 0) close(in_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Waits until the console shows this line; false when the program ended
    // first or a minute went by.
    bool wait_for(const std::string& line) {
        for (int k = 0; k < 600; ++k) {
            if (has_line(w_.read(".stdout"), line)) return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    int threads() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task")) n += e.exists();
        return n;
    }
    // Sends the answers, closes the input and waits for the end: the exit status.
    int finish(const std::string& answers) {
        auto* old = signal(SIGPIPE, SIG_IGN);   // a program that ended early must not end the test
        const bool sent = write(in_, answers.data(), answers.size()) == static_cast<ssize_t>(answers.size());
        signal(SIGPIPE, old);
        if (!sent) return -1;
        close(in_);
        in_ = -1;
        int rc = 0;
        waitpid(pid_, &rc, 0);
        pid_ = -1;
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string out() const { return w_.read(".stdout"); }
    std::string err() const { return w_.read(".stderr"); }

private:
    const Workdir& w_;
    pid_t pid_ = -1;
    int in_ = -1;
};

TEST(BlasThreads, ProgramSettingReachesTheLibrary) {
    if (!fs::exists("/proc/self/task")) GTEST_SKIP() << "no /proc here";
    struct Case {
        int nthreads;
        std::optional<std::string> env;   // the user's OPENBLAS_NUM_THREADS
    };
    const Case cases[] = {{1, std::nullopt}, {1, "3"}, {1, "1"}, {2, std::nullopt}, {2, "8"}};
    for (const auto& c : cases) {
        const std::string what = "nthreads " + std::to_string(c.nthreads) + ", " + blasvar + " " + c.env.value_or("unset");
        SCOPED_TRACE(what);
        Workdir w;
        w.copy_test_file("core/water.mol2");
        w.set_ini("nthreads", std::to_string(c.nthreads));
        LiveRun run(w, {"water.mol2"}, environment_with(blasvar, c.env));
        ASSERT_TRUE(run.wait_for(menu_last)) << run.out();
        const int n = run.threads();
        if (c.nthreads == 1) EXPECT_EQ(n, 1);
        else EXPECT_LE(n, c.nthreads);   // fewer on a machine with fewer processors
        EXPECT_EQ(run.finish("0\n"), 0);
    }
}

// Whether or not the program had to start again, the console shows the same.
TEST(BlasThreads, ConsoleIsTheSameWithAndWithoutANewStart) {
    Workdir w;
    w.copy_test_file("core/water.mol2");
    w.set_ini("nthreads", "1");
    const std::vector<std::string> answers = {"water.mol2", "0"};
    RunResult plain = w.run(answers, {}, {std::string(blasvar) + "=1"});
    RunResult again = w.run(answers, {}, {std::string(blasvar) + "=5"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(has_line(plain.out, menu_last));
    EXPECT_EQ(again.out, plain.out);
    EXPECT_EQ(again.err, plain.err);
}

// Outside programs of the run get the user's own environment back: the same
// variables as when no new start was needed.
TEST(BlasThreads, OutsideProgramsSeeTheUsersEnvironment) {
    const std::string orbisk = fs::canonical(test_data("../fakes/Orbisk")).string();
    // The environment that the charge program sees, by the user's OPENBLAS_NUM_THREADS.
    auto child_env = [&](const std::optional<std::string>& env) {
        Workdir w;
        w.copy_test_file("charges/ethanol.mol2");
        w.set_ini("nthreads", "1");
        w.write("envdump", "#!/bin/sh\nenv > child_env.txt\nexec '" + orbisk + "' \"$@\"\n");
        fs::permissions(w.path() + "/envdump", fs::perms::owner_all, fs::perm_options::add);
        w.set_ini("Orbisk_cmd", "\"" + w.path() + "/envdump\"");
        const std::string setting = env ? std::string(blasvar) + "=" + *env : std::string("env -u ") + blasvar;
        RunResult r = w.run({"ethanol.mol2", "7", "1", "0", "0"}, {}, {setting});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has_line(r.out, " Calculation is successful. Current atomic charges:")) << r.out;
        std::map<std::string, std::string> seen;
        for (const auto& l : lines_of(w.read("child_env.txt"))) {
            auto eq = l.find('=');
            if (eq != std::string::npos && l.rfind("PWD=", 0) != 0 && l.rfind("OLDPWD=", 0) != 0)
                seen[l.substr(0, eq)] = l.substr(eq + 1);
        }
        return seen;
    };
    auto plain = child_env("1");   // no new start: the variable already holds the count
    ASSERT_EQ(plain[blasvar], "1");
    for (const std::optional<std::string>& env : {std::optional<std::string>(), std::optional<std::string>("3")}) {
        SCOPED_TRACE(env.value_or("unset"));
        auto seen = child_env(env);
        if (env) EXPECT_EQ(seen[blasvar], *env);
        else EXPECT_EQ(seen.count(blasvar), 0u);
        auto want = plain;
        if (env) want[blasvar] = *env;
        else want.erase(blasvar);
        EXPECT_EQ(seen, want);
    }
}

// A restart marker that this very start did not set (exported by the user,
// or left by a parent program) does not keep the count from the library.
TEST(BlasThreads, MarkerFromElsewhereDoesNotStopTheCount) {
    if (!fs::exists("/proc/self/task")) GTEST_SKIP() << "no /proc here";
    struct Case {
        std::string marker;
        std::optional<std::string> env;   // the user's OPENBLAS_NUM_THREADS
    };
    const std::string parent = std::to_string(getpid());
    const Case cases[] = {{"-", std::nullopt}, {"=3", "3"}, {"1-", std::nullopt},
                          {parent + "=3", "3"}, {parent + "-", std::nullopt}, {"x", "4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(markervar) + "=" + c.marker + ", " + blasvar + " " + c.env.value_or("unset"));
        Workdir w;
        w.copy_test_file("core/water.mol2");
        w.set_ini("nthreads", "1");
        LiveRun run(w, {"water.mol2"}, with(environment_with(blasvar, c.env), markervar, c.marker));
        ASSERT_TRUE(run.wait_for(menu_last)) << run.out();
        EXPECT_EQ(run.threads(), 1);
        EXPECT_EQ(run.finish("0\n"), 0);
    }
}

// The console of a run through a launcher, and its exit status, are those of
// the program started directly; a count that would make a new start is set.
void expect_same_as_direct(const std::vector<std::string>& launcher) {
    Workdir w;
    w.copy_test_file("core/water.mol2");
    w.set_ini("nthreads", "1");
    const auto env = environment_with(blasvar, "5");
    LiveRun direct(w, {"water.mol2"}, env);
    ASSERT_EQ(direct.finish("0\n"), 0);
    const std::string out = direct.out(), err = direct.err();
    EXPECT_TRUE(has_line(out, menu_last)) << out;
    LiveRun launched(w, {"water.mol2"}, env, launcher);
    EXPECT_EQ(launched.finish("0\n"), 0) << launched.err();
    EXPECT_EQ(launched.out(), out);
    EXPECT_EQ(launched.err(), err);
}

// There /proc/self/exe is the loader: the program runs without a new start.
TEST(BlasThreads, RunsThroughTheDynamicLoaderAsStartedDirectly) {
    const std::string loader = program_loader();
    if (loader.empty() || !fs::exists(loader)) GTEST_SKIP() << "no dynamic loader known for " << VARNOK_EXE;
    expect_same_as_direct({loader});
}

#if defined(__SANITIZE_ADDRESS__)
#define VARNOK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNOK_ASAN 1
#endif
#endif

// There /proc/self/exe is the tool of valgrind: the program runs without a new start.
TEST(BlasThreads, RunsUnderValgrindAsStartedDirectly) {
#if defined(VARNOK_ASAN)
    GTEST_SKIP() << "the address sanitizer does not run under valgrind";
#endif
    if (!have_program("valgrind")) GTEST_SKIP() << "valgrind is absent";
    expect_same_as_direct({"valgrind", "-q"});
}

}  // namespace
}  // namespace varnok::test
