// The .top and .itp of a request caught once their texts are made: the
// program is held at FFderiv.txt, a FIFO here, which it writes before it puts
// the .top and .itp in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/topology/topology_support.hpp"

namespace varnok::test {
namespace {

namespace fs = std::filesystem;

// Names in a folder, temporary files included (the answers file left out).
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.insert(e.path().filename().string());
    v.erase(".stdin");
    return v;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path);
    std::stringstream b;
    b << f.rdbuf();
    return b.str();
}

// A folder with ethanol, its Hessian, the earlier e.top and e.itp, and
// FFderiv.txt as a FIFO.
struct HeldRequest {
    Workdir w;
    std::set<std::string> before;
    HeldRequest() {
        w.copy_test_file("hessian/xtb/ethanol/ethanol.mol2", "ethanol.mol2");
        w.copy_test_file("hessian/xtb/ethanol/hessian", "hessian");
        write_types(w, ethanol_gaff);
        w.write("e.top", "; the earlier top\n");
        w.write("e.itp", "; the earlier itp\n");
        EXPECT_EQ(mkfifo((w.path() + "/FFderiv.txt").c_str(), 0600), 0);
        before = names_in(w.path());
    }
    Running start(const StartOptions& o = {}) {
        return w.start(typed("1", {"2", "hessian", "e.top", "e.itp", "0"}), {"ethanol.mol2"}, o);
    }
    // Waits until the program waits for a reader of the FIFO: both texts are
    // made, nothing is put in place yet.
    bool held(pid_t pid) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (read_file("/proc/" + std::to_string(pid) + "/wchan") != "wait_for_partner") {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Lets the program past the FIFO (a reader that reads nothing; the
    // statistics fit the pipe).
    int let_go() const { return open((w.path() + "/FFderiv.txt").c_str(), O_RDONLY | O_NONBLOCK); }
};

// When the .itp cannot be put in place, the .top gets its earlier file back.
TEST(RequestWrites, ItpThatCannotBePutInPlaceLeavesTheEarlierTop) {
    HeldRequest h;
    Running run = h.start();
    ASSERT_TRUE(h.held(run.pid()));
    fs::remove(h.w.path() + "/e.itp");
    fs::create_directory(h.w.path() + "/e.itp");
    const int fifo = h.let_go();
    ASSERT_GE(fifo, 0);
    const RunResult r = run.wait();
    close(fifo);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has_line(r.out, " Error: Unable to create file e.itp: Is a directory")) << r.out;
    EXPECT_FALSE(contains(r.out, "Outputting finished!"));
    EXPECT_EQ(h.w.read("e.top"), "; the earlier top\n");
    EXPECT_TRUE(fs::is_directory(h.w.path() + "/e.itp"));
    EXPECT_EQ(names_in(h.w.path()), h.before);
}

// Every thread but the main one holds the signals that end the program, so
// that the main thread alone takes them and can hold them while it commits.
bool only_main_takes(pid_t pid, int sig) {
    int threads = 0;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        const std::string tid = e.path().filename().string();
        std::istringstream status(read_file(e.path().string() + "/status"));
        std::string line;
        unsigned long long blocked = 0;
        while (std::getline(status, line))
            if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
        const bool holds = (blocked >> (sig - 1)) & 1;
        if (holds != (tid != std::to_string(pid))) return false;
        ++threads;
    }
    return threads > 1;
}

// Signals that end the program (Ctrl-C, Ctrl-\, a closed pipe, kill, timers)
// end it as they would, without leaving temporary files or changing the
// earlier ones; a signal the program was started with ignored (nohup) stays
// ignored.
TEST(RequestWrites, SignalsLeaveNoTemporaries) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2}) {
        SCOPED_TRACE(strsignal(sig));
        HeldRequest h;
        Running run = h.start();
        ASSERT_TRUE(h.held(run.pid()));
        EXPECT_TRUE(only_main_takes(run.pid(), sig));
        kill(run.pid(), sig);
        const RunResult r = run.wait();
        EXPECT_EQ(r.signal, sig) << r.status << r.err;
        EXPECT_EQ(h.w.read("e.top"), "; the earlier top\n");
        EXPECT_EQ(h.w.read("e.itp"), "; the earlier itp\n");
        EXPECT_EQ(names_in(h.w.path()), h.before);
    }
    HeldRequest h;
    StartOptions o;
    o.ignored = {SIGHUP};
    Running run = h.start(o);
    ASSERT_TRUE(h.held(run.pid()));
    kill(run.pid(), SIGHUP);
    const int fifo = h.let_go();
    ASSERT_GE(fifo, 0);
    const RunResult r = run.wait();
    close(fifo);
    EXPECT_EQ(r.status, 0) << r.signal << r.err;
    EXPECT_TRUE(has_line(r.out, " Outputting finished!"));
    EXPECT_EQ(lines_of(h.w.read("e.top"))[6], "#include \"e.itp\"");
    EXPECT_EQ(names_in(h.w.path()), h.before);
}

// Past a file-size limit, with SIGXFSZ at its default, the program ends by
// SIGXFSZ while the .itp is written: the earlier files stay, no temporaries.
TEST(RequestWrites, FileSizeLimitEndsTheProgramWithoutTemporaries) {
    Workdir w;
    w.copy_test_file("structure/ethanol.mol2", "ethanol.mol2");
    write_types(w, ethanol_gaff);
    w.write("e.top", "; the earlier top\n");
    w.write("e.itp", "; the earlier itp\n");
    const auto before = names_in(w.path());
    StartOptions o;
    o.file_limit = 1500;   // the .top fits, the .itp does not
    const RunResult r = w.start(typed("1", {"1", "e.top", "e.itp", "0"}), {"ethanol.mol2"}, o).wait();
    EXPECT_EQ(r.signal, SIGXFSZ) << r.status << r.err;
    EXPECT_EQ(w.read("e.top"), "; the earlier top\n");
    EXPECT_EQ(w.read("e.itp"), "; the earlier itp\n");
    EXPECT_EQ(names_in(w.path()), before);
}

}  // namespace
}  // namespace varnok::test
