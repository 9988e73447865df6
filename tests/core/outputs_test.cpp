#include "core/output/outputs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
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
#include <set>
#include <sstream>
#include <thread>

#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/output/target.hpp"
#include "tests/core/outputs_support.hpp"
#include "tests/support/run_program.hpp"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using namespace outtest;

// Writes to regular files fail past "bytes" while the guard lives, as on a
// disk that fills.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldsig_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldsig_);
    }

private:
    rlimit old_{};
    void (*oldsig_)(int) = nullptr;
};

struct stat stat_of(const std::string& p) {
    struct stat sb {};
    EXPECT_EQ(stat(p.c_str(), &sb), 0) << p;
    return sb;
}

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(Outputs, NothingChangesUntilTheCommit) {
    test::Workdir w(false);
    const std::string p = w.write("out.txt", "old text that is longer\n");
    {
        Outputs out;
        OutText& t = out.add(p);
        t.text("new\n");
        EXPECT_EQ(slurp(p), "old text that is longer\n");
        EXPECT_EQ(names_in(w.path()), std::set<std::string>{"out.txt"});
        out.commit();
        EXPECT_EQ(slurp(p), "new\n");
    }
    EXPECT_EQ(names_in(w.path()), std::set<std::string>{"out.txt"});

    // a new file appears at the commit
    {
        Outputs out;
        out.add((fs::path(w.path()) / "fresh.txt").string()).text("x\n");
        EXPECT_FALSE(w.exists("fresh.txt"));
        out.commit();
    }
    EXPECT_EQ(w.read("fresh.txt"), "x\n");
    EXPECT_EQ(names_in(w.path()), (std::set<std::string>{"fresh.txt", "out.txt"}));
}

// A request dropped before its commit, or one whose writes fail, leaves the
// earlier file of that name and no temporary file.
TEST(Outputs, FailuresLeaveTheEarlierFileAndNoTemporary) {
    test::Workdir w(false);
    const std::string p = w.write("out.txt", "old\n");
    {
        Outputs out;
        out.add(p).text("half a li");
    }
    EXPECT_EQ(slurp(p), "old\n");
    EXPECT_EQ(names_in(w.path()), std::set<std::string>{"out.txt"});

    const std::string fresh = (fs::path(w.path()) / "fresh.txt").string();
    for (const std::string& target : {p, fresh}) {
        Outputs out;
        out.add(target).text(std::string(100000, 'x') + "\n");
        FileSizeLimit limit(4096);
        try {
            out.commit();
            ADD_FAILURE() << "no error for " << target;
        } catch (const OutputError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(" file " + target + ": "), std::string::npos) << what;
            EXPECT_TRUE(ends_with(what, ": " + cause(EFBIG))) << what;
        }
    }
    EXPECT_EQ(slurp(p), "old\n");
    EXPECT_EQ(names_in(w.path()), std::set<std::string>{"out.txt"});
}

// Paths that cannot be written are refused, naming the path and the cause:
// at add() when it is surely so, else at the commit.
TEST(Outputs, PathsThatCannotBeCreatedOrWrittenAreOutputErrors) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    fs::create_directories(dir / "adir");
    struct Case {
        std::string path;
        std::string message;
    };
    const Case at_add[] = {
        {(dir / "adir").string(), "Unable to create file " + (dir / "adir").string() + ": Is a directory"},
        {(dir / "no/such/x.txt").string(),
         "Unable to create file " + (dir / "no/such/x.txt").string() + ": No such file or directory"},
        {"", "Unable to create file : No such file or directory"},
        {(dir / "adir/").string(), "Unable to create file " + (dir / "adir/").string() + ": Is a directory"},
    };
    for (const Case& c : at_add) {
        Outputs out;
        try {
            out.add(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const OutputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    if (fs::exists("/dev/full")) {
        Outputs out;
        out.add("/dev/full").text(std::string(100000, 'x') + "\n");   // opens, but every write fails
        try {
            out.commit();
            ADD_FAILURE() << "no error for /dev/full";
        } catch (const OutputError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write file /dev/full: No space left on device");
        }
    }
    // A file the user may not write is not replaced behind his back, even in
    // a folder he may write.
    fs::create_directory(dir / "open");
    const std::string ro = w.write("open/ro.txt", "kept\n");
    ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
    const std::string refused = "Unable to create file " + ro + ": Permission denied";
    if (geteuid() == 0) {
        fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
        ASSERT_EQ(chmod((dir / "open").c_str(), 0777), 0);
        EXPECT_EQ(error_as_nobody(ro, "new\n"), refused);
    } else {
        EXPECT_EQ(write_error(ro, "new\n").value_or(""), refused);
    }
    EXPECT_EQ(slurp(ro), "kept\n");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"adir", "open"})) << "no temporaries";
    EXPECT_EQ(names_in(dir / "open"), std::set<std::string>{"ro.txt"});
}

// A symbolic link stays and its file is replaced, in whatever folder it lies.
TEST(Outputs, SymbolicLinksAreFollowedAndKept) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    w.write("sub/real.txt", "old\n");
    fs::create_symlink("sub/real.txt", dir / "link.txt");
    fs::create_symlink("link.txt", dir / "link2.txt");
    fs::create_symlink("sub/new.txt", dir / "dangling.txt");
    // through a linked folder, ".." leaves the folder the link leads to
    fs::create_directories(dir / "sub" / "inner");
    fs::create_directory_symlink("sub/inner", dir / "lnk");
    fs::create_symlink("../up.txt", dir / "sub" / "inner" / "up.txt");
    const std::pair<const char*, const char*> cases[] = {{"link.txt", "sub/real.txt"},
                                                         {"link2.txt", "sub/real.txt"},
                                                         {"dangling.txt", "sub/new.txt"},
                                                         {"lnk/../real.txt", "sub/real.txt"},
                                                         {"lnk/up.txt", "sub/up.txt"}};
    for (const auto& [link, file] : cases) {
        ASSERT_TRUE(write_text((dir / link).string(), std::string("via ") + link + "\n")) << link;
        EXPECT_EQ(w.read(file), std::string("via ") + link + "\n") << link;
    }
    for (const char* link : {"link.txt", "link2.txt", "dangling.txt", "sub/inner/up.txt"})
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"dangling.txt", "link.txt", "link2.txt", "lnk", "sub"}));
    EXPECT_EQ(names_in(dir / "sub"), (std::set<std::string>{"inner", "new.txt", "real.txt", "up.txt"}));
}

// A file reached through the kernel's limit of 40 chained links is replaced
// as any other (a refused write leaves it whole); one link more is an error
// that changes nothing.
TEST(Outputs, LinkChainsUpToTheKernelsLimit) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    const std::string gro = w.write("x.gro", "old\n");
    fs::create_symlink("x.gro", dir / "l1");
    for (int k = 2; k <= 41; ++k) fs::create_symlink("l" + std::to_string(k - 1), dir / ("l" + std::to_string(k)));
    const std::string l40 = (dir / "l40").string(), l41 = (dir / "l41").string();
    // as the kernel counts
    const int fd = ::open(l40.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
    EXPECT_LT(::open(l41.c_str(), O_RDONLY), 0);
    EXPECT_EQ(errno, ELOOP);

    const auto names = names_in(dir);
    const ino_t ino = stat_of(gro).st_ino;
    {
        Outputs out;
        OutText& t = out.add(l40);
        t.text("a first line\n");
        EXPECT_THROW(t.line(fmt("(f8.3)", 1e30)), OutputError);
    }
    EXPECT_EQ(slurp(gro), "old\n");
    EXPECT_EQ(stat_of(gro).st_ino, ino);
    EXPECT_TRUE(same_output_file(l40, gro));

    try {
        Outputs out;
        out.add(l41);
        ADD_FAILURE() << "no error for 41 links";
    } catch (const OutputError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to create file " + l41 + ": Too many levels of symbolic links");
    }
    EXPECT_FALSE(same_output_file(l41, gro));
    EXPECT_EQ(slurp(gro), "old\n");

    // The links of the folders count with those of the name, as the kernel
    // counts them: 30 folder links and 15 name links are too many.
    fs::create_directory(dir / "real");
    w.write("real/x.gro", "real\n");
    fs::create_symlink("real", dir / "d1");
    for (int k = 2; k <= 30; ++k) fs::create_symlink("d" + std::to_string(k - 1), dir / ("d" + std::to_string(k)));
    fs::create_symlink("x.gro", dir / "real" / "n1");
    for (int k = 2; k <= 15; ++k) fs::create_symlink("n" + std::to_string(k - 1), dir / "real" / ("n" + std::to_string(k)));
    const std::string mixed = (dir / "d30" / "n15").string();
    EXPECT_LT(::open(mixed.c_str(), O_RDONLY), 0);
    try {
        Outputs out;
        out.add(mixed);
        ADD_FAILURE() << "no error for 45 links";
    } catch (const OutputError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to create file " + mixed + ": Too many levels of symbolic links");
    }
    EXPECT_FALSE(same_output_file(mixed, (dir / "real" / "x.gro").string()));
    EXPECT_EQ(slurp(dir / "real" / "x.gro"), "real\n");
    fs::remove_all(dir / "real");
    for (int k = 1; k <= 30; ++k) fs::remove(dir / ("d" + std::to_string(k)));

    ASSERT_TRUE(write_text(l40, "new\n"));
    EXPECT_EQ(slurp(gro), "new\n");
    EXPECT_NE(stat_of(gro).st_ino, ino) << "replaced, not written through the path";
    for (int k = 1; k <= 41; ++k) EXPECT_TRUE(fs::is_symlink(dir / ("l" + std::to_string(k)))) << k;
    EXPECT_EQ(names_in(dir), names);
}

// Devices and FIFOs are written directly and stay what they are.
TEST(Outputs, TargetsThatAreNotRegularFilesAreWrittenDirectly) {
    EXPECT_TRUE(write_text("/dev/null", "nothing\n"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    test::Workdir w(false);
    const fs::path fifo = fs::path(w.path()) / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = slurp(fifo); });
    EXPECT_TRUE(write_text(fifo.string(), "through the pipe\n"));
    reader.join();
    EXPECT_EQ(got, "through the pipe\n");
    EXPECT_TRUE(fs::is_fifo(fifo));

    // /dev/fd/N and /dev/stdout name an open descriptor: the file behind it is
    // written through it, not replaced (the descriptor would keep the old one).
    const std::string log = w.write("log.txt", "");
    const int fd = open(log.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    struct stat before, after;
    ASSERT_EQ(fstat(fd, &before), 0);
    for (const std::string& p : {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)}) {
        if (!fs::exists(p)) continue;
        EXPECT_TRUE(write_text(p, "through " + p + "\n")) << p;
        ASSERT_EQ(stat(log.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << p;
        EXPECT_EQ(w.read("log.txt"), "through " + p + "\n");
        EXPECT_FALSE(same_output_file(p, p));
    }
    close(fd);
    EXPECT_EQ(names_in(w.path()), (std::set<std::string>{"log.txt", "pipe"}));
}

// A new file gets the mode open() would give it (0666 less the umask), not
// the private mode of a temporary file; a replaced one keeps its own, as a
// file rewritten in place would.
TEST(Outputs, NewFilesFollowTheUmaskReplacedOnesKeepTheirMode) {
    test::Workdir w(false);
    const std::string p = w.write("out.txt", "old\n");
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
        const mode_t old = umask(mask);
        const std::string fresh = (fs::path(w.path()) / ("new" + std::to_string(mask))).string();
        for (const std::string& target : {p, fresh}) {
            EXPECT_TRUE(write_text(target, "x\n")) << target;
            struct stat sb;
            ASSERT_EQ(stat(target.c_str(), &sb), 0);
            EXPECT_EQ(sb.st_mode & 0777, target == p ? mode_t(0640) : (0666 & ~mask)) << target << " umask " << mask;
        }
        umask(old);
    }
}

// Files of one request are all replaced, or none: when the last cannot be
// put in place (its target turned into a folder), the earlier ones keep what
// they had, and one that was not there is not made.
TEST(Outputs, FilesOfARequestAreAllReplacedOrNone) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    const std::string a = w.write("a.top", "old a\n"), b = (dir / "b.top").string(),
                      c = w.write("c.itp", "old c\n");
    {
        Outputs out;
        for (const std::string& p : {a, b, c}) out.add(p).text("new " + p + "\n");
        fs::remove(c);
        fs::create_directory(c);
        try {
            out.commit();
            ADD_FAILURE() << "no error";
        } catch (const OutputError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to create file " + c + ": Is a directory");
        }
    }
    EXPECT_EQ(w.read("a.top"), "old a\n");
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"a.top", "c.itp"}));

    fs::remove(c);
    const ino_t aino = stat_of(a).st_ino;
    {
        Outputs out;
        for (const std::string& p : {a, b, c}) out.add(p).text("new " + p + "\n");
        out.commit();
    }
    for (const std::string& p : {a, b, c}) EXPECT_EQ(slurp(p), "new " + p + "\n");
    EXPECT_NE(stat_of(a).st_ino, aino);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"a.top", "b.top", "c.itp"})) << "nothing kept aside";
}

// A signal that ends the program while the texts are made leaves every file
// as it was: nothing is on disk before the commit.
TEST(Outputs, SignalsBeforeTheCommitLeaveNothing) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        test::Workdir w(false);
        const std::string old = w.write("old.itp", "old\n");
        const std::string fresh = (fs::path(w.path()) / "new.top").string();
        const int rc = in_child([&] {
            const rlimit nocore{0, 0};
            setrlimit(RLIMIT_CORE, &nocore);
            Outputs out;
            out.add(old).text(std::string(100000, 'x'));
            out.add(fresh).text("half");
            kill(getpid(), sig);
            return true;
        });
        EXPECT_TRUE(WIFSIGNALED(rc) && WTERMSIG(rc) == sig) << strsignal(sig) << " status " << rc;
        EXPECT_EQ(w.read("old.itp"), "old\n");
        EXPECT_EQ(names_in(w.path()), std::set<std::string>{"old.itp"}) << strsignal(sig);
    }
}

// Where a temporary file could not stand in for the file, the file itself is
// written, as opening it would: its other hard links, its owner and group,
// and a folder the user may not write.
TEST(Outputs, FilesThatCannotBeReplacedAreWrittenInPlace) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    const std::string a = w.write("a.txt", "old\n");
    fs::create_hard_link(a, dir / "b.txt");
    const ino_t ino = stat_of(a).st_ino;
    ASSERT_TRUE(write_text(a, "new\n"));
    EXPECT_EQ(w.read("b.txt"), "new\n");
    EXPECT_EQ(stat_of(a).st_ino, ino);
    EXPECT_EQ(stat_of(a).st_nlink, 2u);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"a.txt", "b.txt"}));

    // A folder the user may not write, with a file he may write: as root, the
    // file belongs to nobody and nobody writes it.
    const bool root = geteuid() == 0;
    const std::string ro = w.write("ro/x.txt", "old\n");
    fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    if (root) {
        ASSERT_EQ(chown(ro.c_str(), nobody, nobody), 0);
    }
    const ino_t roino = stat_of(ro).st_ino;
    auto error_of = [&](const std::string& p, const std::string& text) {
        return root ? error_as_nobody(p, text) : write_error(p, text).value_or("");
    };
    EXPECT_EQ(error_of(ro, "new\n"), "");
    EXPECT_EQ(w.read("ro/x.txt"), "new\n");
    EXPECT_EQ(stat_of(ro).st_ino, roino);
    const std::string fresh = (dir / "ro" / "fresh.txt").string();
    EXPECT_EQ(error_of(fresh, "x\n"), "Unable to create file " + fresh + ": Permission denied")
        << "a new file needs the folder";
    EXPECT_EQ(names_in(dir / "ro"), std::set<std::string>{"x.txt"});
    fs::permissions(dir / "ro", fs::perms::owner_all);

    if (!root) GTEST_SKIP() << "files of other owners need root";
    // root replaces a user's file and it stays the user's
    const std::string mine = w.write("mine.txt", "old\n");
    ASSERT_EQ(chown(mine.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(mine.c_str(), 0604), 0);
    ASSERT_TRUE(write_text(mine, "new\n"));
    EXPECT_EQ(w.read("mine.txt"), "new\n");
    EXPECT_EQ(stat_of(mine).st_uid, nobody);
    EXPECT_EQ(stat_of(mine).st_gid, nobody);
    EXPECT_EQ(stat_of(mine).st_mode & 07777, 0604u);
    // nobody writes root's file, open to all, in a folder open to all: its
    // owner cannot be given to a new file, so it is written in place
    const std::string open_dir = (dir / "open").string();
    const std::string theirs = w.write("open/theirs.txt", "old\n");
    ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
    const ino_t theirino = stat_of(theirs).st_ino;
    EXPECT_EQ(error_of(theirs, "new\n"), "");
    EXPECT_EQ(w.read("open/theirs.txt"), "new\n");
    EXPECT_EQ(stat_of(theirs).st_ino, theirino);
    EXPECT_EQ(stat_of(theirs).st_uid, 0u);
    EXPECT_EQ(names_in(open_dir), std::set<std::string>{"theirs.txt"});
}

// A file mounted over another name is written through the mount.
TEST(Outputs, MountPointsAreWrittenInPlace) {
    test::Workdir w(false);
    const std::string src = w.write("src.txt", "old source\n");
    const std::string dst = w.write("dst.txt", "old target\n");
    const int rc = in_child([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(src.c_str(), dst.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(2);
        return write_text(dst, "through the mount\n");
    });
    if (WIFEXITED(rc) && WEXITSTATUS(rc) == 2) GTEST_SKIP() << "no bind mounts here";
    ASSERT_TRUE(exited_ok(rc));
    EXPECT_EQ(w.read("src.txt"), "through the mount\n");
    EXPECT_EQ(w.read("dst.txt"), "old target\n");
    EXPECT_EQ(names_in(w.path()), (std::set<std::string>{"dst.txt", "src.txt"}));
}

TEST(Outputs, SameOutputFile) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    w.write("same.top", "old\n");
    fs::create_directory(dir / "sub");
    fs::create_symlink("same.top", dir / "link.top");
    fs::create_symlink("new.itp", dir / "dangling.itp");
    // "lnk/.." is real, not the folder lnk lies in
    w.write("real/x.top", "real\n");
    w.write("x.top", "here\n");
    fs::create_directories(dir / "real" / "inner");
    fs::create_directory_symlink("real/inner", dir / "lnk");
    w.write("hard1.top", "one file\n");
    fs::create_hard_link(dir / "hard1.top", dir / "hard2.top");
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"same.top", "same.top", true},
        {"same.top", "./same.top", true},
        {"same.top", "sub/../same.top", true},
        {"same.top", (dir / "same.top").string(), true},
        {"link.top", "same.top", true},        // a link names its file
        {"dangling.itp", "new.itp", true},     // also one whose file is not there yet
        {"new.top", "./new.top", true},
        {"same.top", "same.itp", false},
        {"same.top", "sub/same.top", false},
        {"/dev/null", "/dev/null", false},     // not a regular file: nothing is replaced
        {"lnk/../x.top", "real/x.top", true},
        {"lnk/../x.top", "x.top", false},
        {"lnk/../n.top", "real/n.top", true},  // neither there yet
        {"lnk/../n.top", "n.top", false},
        {"lnk/../../x.top", "x.top", true},
        {"hard1.top", "hard2.top", true},      // two names of one file
        {"hard1.top", "same.top", false},
        {"no/such/x.top", "no/such/x.top", false},   // no file at all
    };
    for (const auto& c : cases) EXPECT_EQ(same_output_file(c.a, c.b), c.same) << c.a << " " << c.b;
    fs::current_path(old);
}

}  // namespace
}  // namespace varnok
