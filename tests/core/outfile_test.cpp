#include "core/outfile.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "core/errors.hpp"
#include "tests/core/outfile_support.hpp"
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

const uid_t nobody = 65534;

TEST(OutFile, ReplacesAnExistingFileOnlyWhenClosed) {
    test::Workdir w(false);
    std::string p = w.write("out.txt", "old text that is longer\n");
    OutFile f(p);
    f.s() << "new\n";
    f.s().flush();
    EXPECT_EQ(slurp(p), "old text that is longer\n");
    f.close();
    EXPECT_EQ(slurp(p), "new\n");
    EXPECT_EQ(names_in(w.path()), std::set<std::string>{"out.txt"});

    // finish() closes without replacing; commit() puts the file in place.
    OutFile g(p);
    g.s() << "newer\n";
    g.finish();
    EXPECT_EQ(slurp(p), "new\n");
    g.commit();
    EXPECT_EQ(slurp(p), "newer\n");

    OutFile h((fs::path(w.path()) / "fresh.txt").string());
    EXPECT_FALSE(w.exists("fresh.txt"));
    h.s() << "x\n";
    h.close();
    EXPECT_EQ(w.read("fresh.txt"), "x\n");
    EXPECT_EQ(names_in(w.path()), (std::set<std::string>{"fresh.txt", "out.txt"}));
}

// A file dropped unclosed, or one whose writes fail, leaves the earlier file
// of that name and no temporary file.
TEST(OutFile, FailuresLeaveTheEarlierFileAndNoTemporary) {
    test::Workdir w(false);
    const std::string p = w.write("out.txt", "old\n");
    {
        OutFile f(p);
        f.s() << "half a li";
    }
    EXPECT_EQ(slurp(p), "old\n");
    EXPECT_EQ(names_in(w.path()), std::set<std::string>{"out.txt"});

    const std::string fresh = (fs::path(w.path()) / "fresh.txt").string();
    for (const std::string& target : {p, fresh}) {
        OutFile f(target);
        {
            FileSizeLimit limit(4096);
            f.s() << std::string(100000, 'x') << '\n';
            EXPECT_THROW(f.close(), OutputError) << target;
        }
        EXPECT_THROW(f.commit(), OutputError) << target;
    }
    EXPECT_EQ(slurp(p), "old\n");
    EXPECT_EQ(names_in(w.path()), std::set<std::string>{"out.txt"});
}

TEST(OutFile, PathsThatCannotBeCreatedOrWrittenAreOutputErrors) {
    test::Workdir w(false);
    fs::create_directories(fs::path(w.path()) / "adir");
    EXPECT_THROW(OutFile((fs::path(w.path()) / "adir").string()), OutputError);
    EXPECT_THROW(OutFile((fs::path(w.path()) / "no" / "such" / "x.txt").string()), OutputError);
    if (fs::exists("/dev/full")) {
        OutFile f("/dev/full");   // opens, but every write fails
        f.s() << std::string(100000, 'x') << '\n';
        EXPECT_THROW(f.close(), OutputError);
    }
    std::set<std::string> left{"adir"};
    if (geteuid() != 0) {
        // A file the user may not write is not replaced behind his back.
        const std::string ro = w.write("ro.txt", "kept\n");
        fs::permissions(ro, fs::perms::owner_read);
        EXPECT_THROW(OutFile f(ro), OutputError);
        EXPECT_EQ(slurp(ro), "kept\n");
        left.insert("ro.txt");
    }
    EXPECT_EQ(names_in(w.path()), left) << "no temporaries";
}

// A symbolic link stays and its file is replaced, in whatever folder it lies.
TEST(OutFile, SymbolicLinksAreFollowedAndKept) {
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
        OutFile f((dir / link).string());
        f.s() << "via " << link << '\n';
        f.close();
        EXPECT_EQ(w.read(file), std::string("via ") + link + "\n") << link;
    }
    for (const char* link : {"link.txt", "link2.txt", "dangling.txt", "sub/inner/up.txt"})
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"dangling.txt", "link.txt", "link2.txt", "lnk", "sub"}));
    EXPECT_EQ(names_in(dir / "sub"), (std::set<std::string>{"inner", "new.txt", "real.txt", "up.txt"}));
}

// Devices and FIFOs are written directly and stay what they are.
TEST(OutFile, TargetsThatAreNotRegularFilesAreWrittenDirectly) {
    {
        OutFile f("/dev/null");
        f.s() << "nothing\n";
        EXPECT_NO_THROW(f.close());
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    test::Workdir w(false);
    const fs::path fifo = fs::path(w.path()) / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = slurp(fifo); });
    {
        OutFile f(fifo.string());
        f.s() << "through the pipe\n";
        f.close();
    }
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
        OutFile f(p);
        f.s() << "through " << p << '\n';
        f.close();
        ASSERT_EQ(stat(log.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << p;
        EXPECT_EQ(w.read("log.txt"), "through " + p + "\n");
        EXPECT_FALSE(same_output_file(p, p));
    }
    close(fd);
    EXPECT_EQ(names_in(w.path()), (std::set<std::string>{"log.txt", "pipe"}));
}

// A new or replaced file gets the mode a plain created file gets (0666 less
// the umask), not the private mode of a temporary file.
// A new file gets the mode open() would give it; a replaced one keeps its own,
// as a file rewritten in place would.
TEST(OutFile, NewFilesFollowTheUmaskReplacedOnesKeepTheirMode) {
    test::Workdir w(false);
    const std::string p = w.write("out.txt", "old\n");
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
        const mode_t old = umask(mask);
        const std::string fresh = (fs::path(w.path()) / ("new" + std::to_string(mask))).string();
        for (const std::string& target : {p, fresh}) {
            OutFile f(target);
            f.s() << "x\n";
            f.close();
            struct stat sb;
            ASSERT_EQ(stat(target.c_str(), &sb), 0);
            EXPECT_EQ(sb.st_mode & 0777, target == p ? mode_t(0640) : (0666 & ~mask)) << target << " umask " << mask;
        }
        umask(old);
    }
}

// Files put in place together are all replaced, or none: when the last cannot
// be put in place (its target turned into a folder), the earlier ones get
// back what they replaced, and one that was not there is removed again.
TEST(OutFile, FilesCommittedTogetherAreAllReplacedOrNone) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    const std::string a = w.write("a.top", "old a\n"), b = (dir / "b.top").string(),
                      c = w.write("c.itp", "old c\n");
    {
        OutFile fa(a), fb(b), fc(c);
        for (OutFile* f : {&fa, &fb, &fc}) f->s() << "new " << f->path() << '\n';
        fs::remove(c);
        fs::create_directory(c);
        try {
            commit_together({&fa, &fb, &fc});
            ADD_FAILURE() << "no error";
        } catch (const OutputError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write file " + c);
        }
        EXPECT_THROW(fa.commit(), OutputError);
    }
    EXPECT_EQ(w.read("a.top"), "old a\n");
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"a.top", "c.itp"}));

    fs::remove(c);
    const ino_t aino = stat_of(a).st_ino;
    {
        OutFile fa(a), fb(b), fc(c);
        for (OutFile* f : {&fa, &fb, &fc}) f->s() << "new " << f->path() << '\n';
        commit_together({&fa, &fb, &fc});
    }
    for (const std::string& p : {a, b, c}) EXPECT_EQ(slurp(p), "new " + p + "\n");
    EXPECT_NE(stat_of(a).st_ino, aino);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"a.top", "b.top", "c.itp"})) << "nothing kept aside";
}

// A signal that ends the program while files are written removes their
// temporary files; the program still ends by that signal, the targets stay.
TEST(OutFile, SignalsThatEndTheProgramRemoveTheTemporaries) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        test::Workdir w(false);
        const std::string old = w.write("old.itp", "old\n");
        const std::string fresh = (fs::path(w.path()) / "new.top").string();
        const int rc = in_child([&] {
            const rlimit nocore{0, 0};
            setrlimit(RLIMIT_CORE, &nocore);
            OutFile a(old), b(fresh);
            a.s() << std::string(100000, 'x');
            b.s() << "half";
            a.s().flush();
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
TEST(OutFile, FilesThatCannotBeReplacedAreWrittenInPlace) {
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
    auto writes = [&](const std::string& p, const std::string& text) {
        if (!root) return write_text(p, text);
        const int rc = in_child([&] { return setgid(nobody) == 0 && setuid(nobody) == 0 && write_text(p, text); });
        return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
    };
    EXPECT_TRUE(writes(ro, "new\n"));
    EXPECT_EQ(w.read("ro/x.txt"), "new\n");
    EXPECT_EQ(stat_of(ro).st_ino, roino);
    EXPECT_FALSE(writes((dir / "ro" / "fresh.txt").string(), "x\n")) << "a new file needs the folder";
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
    EXPECT_TRUE(writes(theirs, "new\n"));
    EXPECT_EQ(w.read("open/theirs.txt"), "new\n");
    EXPECT_EQ(stat_of(theirs).st_ino, theirino);
    EXPECT_EQ(stat_of(theirs).st_uid, 0u);
    EXPECT_EQ(names_in(open_dir), std::set<std::string>{"theirs.txt"});
}

// A file mounted over another name is written through the mount.
TEST(OutFile, MountPointsAreWrittenInPlace) {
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
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
    EXPECT_EQ(w.read("src.txt"), "through the mount\n");
    EXPECT_EQ(w.read("dst.txt"), "old target\n");
    EXPECT_EQ(names_in(w.path()), (std::set<std::string>{"dst.txt", "src.txt"}));
}

TEST(OutFile, SameOutputFile) {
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
    };
    for (const auto& c : cases) EXPECT_EQ(same_output_file(c.a, c.b), c.same) << c.a << " " << c.b;
    fs::current_path(old);
}

}  // namespace
}  // namespace varnok
