// The .top and .itp of a request caught while they are written: the program
// is held at FFderiv.txt, a FIFO here, which it opens after it has begun both.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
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

bool has_name_starting(const std::string& dir, const std::string& head) {
    for (const auto& n : names_in(dir))
        if (n.rfind(head, 0) == 0) return true;
    return false;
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
    // Waits until the .itp's temporary file is there: both files are being
    // written and the program goes no further than opening the FIFO.
    bool writing() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!has_name_starting(w.path(), ".e.itp.")) {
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
    ASSERT_TRUE(h.writing());
    fs::remove(h.w.path() + "/e.itp");
    fs::create_directory(h.w.path() + "/e.itp");
    const int fifo = h.let_go();
    ASSERT_GE(fifo, 0);
    const RunResult r = run.wait();
    close(fifo);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has_line(r.out, " Error: Unable to write file e.itp")) << r.out;
    EXPECT_FALSE(contains(r.out, "Outputting finished!"));
    EXPECT_EQ(h.w.read("e.top"), "; the earlier top\n");
    EXPECT_TRUE(fs::is_directory(h.w.path() + "/e.itp"));
    EXPECT_EQ(names_in(h.w.path()), h.before);
}

// Signals that end the program (Ctrl-C, Ctrl-\, a closed pipe, kill, timers)
// end it as they would, without leaving the temporary files; a signal the
// program was started with ignored (nohup) stays ignored.
TEST(RequestWrites, SignalsLeaveNoTemporaries) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2}) {
        SCOPED_TRACE(strsignal(sig));
        HeldRequest h;
        Running run = h.start();
        ASSERT_TRUE(h.writing());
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
    ASSERT_TRUE(h.writing());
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
