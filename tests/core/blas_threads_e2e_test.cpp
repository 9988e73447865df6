// The thread count of varnok.ini reaches the linear-algebra library: the
// program waiting at its main menu has no more threads alive than it says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
const std::string menu_last = " 10 Other functions";

// The environment of this test process with one variable set, or removed
// when there is no value.
std::vector<std::string> environment_with(const std::string& name, const std::optional<std::string>& value) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, (name + "=").c_str(), name.size() + 1) != 0) env.emplace_back(*e);
    }
    if (value) env.push_back(name + "=" + *value);
    return env;
}

// The program started on a structure with a pipe as its standard input, so
// that it can be looked at while it waits for an answer.
class LiveRun {
public:
    LiveRun(const Workdir& w, const std::vector<std::string>& args, const std::vector<std::string>& env) : w_(w) {
        std::vector<std::string> argv{VARNOK_EXE};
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
            execve(av[0], av.data(), ev.data());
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

}  // namespace
}  // namespace varnok::test
