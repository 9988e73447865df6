// Outputs on file systems a test mounts for itself (a small tmpfs, an
// overlay, bindfs, an empty /proc), and with ACLs and extended attributes. Each mount is made in a
// forked child with a mount namespace of its own, gone when the child ends.
#include <endian.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "core/errors.hpp"
#include "core/output/outputs.hpp"
#include "core/output/target.hpp"
#include "tests/core/outputs_support.hpp"
#include "tests/support/run_program.hpp"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using outtest::names_in;
using outtest::slurp;
using outtest::write_error;
using outtest::write_pair;
using outtest::write_text;

void put(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
    f.close();
    ASSERT_TRUE(f) << p;
}

// The file's identity: device and inode.
std::pair<dev_t, ino_t> id_of(const fs::path& p) {
    struct stat sb {};
    EXPECT_EQ(stat(p.c_str(), &sb), 0) << p;
    return {sb.st_dev, sb.st_ino};
}

// --- forked children --------------------------------------------------------

int skip_fd = -1;   // in the child: where skip_child sends its reason

// A skip after a failure stays a failure.
[[noreturn]] void skip_child(const std::string& why) {
    std::fflush(stdout);
    if (::testing::Test::HasFailure()) _exit(1);
    if (skip_fd >= 0) (void)!::write(skip_fd, why.data(), why.size());
    _exit(77);
}

// Runs body in a forked child, in a new mount namespace if own_mounts. The
// EXPECTs in body report from the child; its verdict comes back as its exit
// status. Returns the reason when the child skipped (no namespace, no mount).
std::optional<std::string> in_child(const std::function<void()>& body, bool own_mounts = true) {
    int p[2];
    if (pipe(p) != 0) return std::string("no pipe");
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(p[0]);
        skip_fd = p[1];
        if (own_mounts &&
            (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
            skip_child(std::string("no mount namespace: ") + std::strerror(errno));
        try {
            body();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "child threw: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "child threw";
        }
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int rc = -1;
    const std::string why = outtest::drain_child(p, pid, rc);
    if (WIFEXITED(rc) && WEXITSTATUS(rc) == 77) return why;
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << "the child failed (see above), status " << rc;
    return std::nullopt;
}

#define IN_NAMESPACE(...)                                                 \
    do {                                                                  \
        if (const auto why = in_child(__VA_ARGS__)) GTEST_SKIP() << *why; \
    } while (0)

void mount_or_skip(const char* type, const fs::path& at, const std::string& options) {
    fs::create_directories(at);
    if (mount(type, at.c_str(), type, 0, options.c_str()) != 0)
        skip_child(std::string("cannot mount ") + type + ": " + std::strerror(errno));
}

// Gives up the capabilities, so that root is held to the file modes and
// rules as other users are; false when it cannot.
bool drop_capabilities(std::initializer_list<int> caps) {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &head, data) != 0) return false;
    for (int c : caps) {
        data[CAP_TO_INDEX(c)].effective &= ~CAP_TO_MASK(c);
        data[CAP_TO_INDEX(c)].permitted &= ~CAP_TO_MASK(c);
    }
    return syscall(SYS_capset, &head, data) == 0;
}

// write_text in a child that reads and writes files only as their modes allow.
bool write_text_held_to_modes(const std::string& path, const std::string& text) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) _exit(drop_capabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) && write_text(path, text) ? 0 : 1);
    int rc = -1;
    waitpid(pid, &rc, 0);
    return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

// --- a small tmpfs, filled -------------------------------------------------

constexpr long page = 4096;

long free_blocks(const fs::path& dir) {
    struct statvfs v {};
    EXPECT_EQ(statvfs(dir.c_str(), &v), 0);
    return static_cast<long>(v.f_bavail);
}

long free_inodes(const fs::path& dir) {
    struct statvfs v {};
    EXPECT_EQ(statvfs(dir.c_str(), &v), 0);
    return static_cast<long>(v.f_favail);
}

// Only ever fill a small tmpfs: anything else is a mount that did not happen.
void check_small_tmpfs(const fs::path& dir) {
    struct statfs f {};
    ASSERT_EQ(statfs(dir.c_str(), &f), 0);
    ASSERT_EQ(f.f_type, TMPFS_MAGIC) << dir;
    ASSERT_LE(static_cast<long>(f.f_blocks) * f.f_bsize, 1L << 20) << dir;
}

// Fills the tmpfs at dir with the file "filler" until pages_left pages are
// free.
void fill_blocks(const fs::path& dir, long pages_left) {
    check_small_tmpfs(dir);
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path filler = dir / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string chunk(page, 'f');
    long size = 0;
    while (size < (1L << 20) && ::write(fd, chunk.data(), chunk.size()) == page) size += page;
    ASSERT_LT(size, 1L << 20) << "the file system did not fill";
    ASSERT_EQ(free_blocks(dir), 0);
    ASSERT_EQ(::ftruncate(fd, size - pages_left * page), 0);
    ::close(fd);
    ASSERT_EQ(free_blocks(dir), pages_left);
}

// Takes every free inode of the tmpfs at dir with empty files.
void fill_inodes(const fs::path& dir) {
    check_small_tmpfs(dir);
    if (::testing::Test::HasFatalFailure()) return;
    for (int i = 0; i < 64; ++i) {
        const int fd = ::open((dir / ("inode" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC);
            break;
        }
        ::close(fd);
    }
    ASSERT_EQ(free_inodes(dir), 0);
}

// With no inode free no temporary can be made, and with no block free none
// can be written: either way the file keeps its text and nothing is left.
TEST(OutputsMounts, AFullFileSystemChangesNothing) {
    test::Workdir w(false);
    const fs::path root(w.path());
    IN_NAMESPACE([&] {
        struct Case {
            const char* what;
            const char* options;
            void (*fill)(const fs::path&);
        };
        const Case cases[] = {
            {"no inode free", "size=64k,nr_inodes=4", [](const fs::path& d) { fill_inodes(d); }},
            {"no block free", "size=64k,nr_inodes=16", [](const fs::path& d) { fill_blocks(d, 0); }},
            // a temporary can be made, but not given the file's attributes
            {"no room for the attributes", "size=64k,nr_inodes=8", [](const fs::path& d) {
                 const std::string value(900, 'a');   // tmpfs charges user xattrs to the inode space
                 ASSERT_EQ(setxattr((d / "x.gro").c_str(), "user.origin", value.data(), value.size(), 0), 0);
                 fill_inodes(d);
                 fs::remove(d / "inode0");   // one inode left, no room for the copy
             }},
        };
        int i = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const fs::path dir = root / ("fs" + std::to_string(i++));
            mount_or_skip("tmpfs", dir, c.options);
            const std::string old = "old line one\nold line two\n";
            put(dir / "x.gro", old);
            c.fill(dir);
            if (::testing::Test::HasFatalFailure()) return;
            const auto before = names_in(dir);
            const auto id = id_of(dir / "x.gro");
            EXPECT_FALSE(write_text((dir / "x.gro").string(), std::string(3 * page, 'n') + "\n"));
            EXPECT_EQ(slurp(dir / "x.gro"), old);
            EXPECT_EQ(id_of(dir / "x.gro"), id);
            EXPECT_EQ(names_in(dir), before) << "no temporaries";
            // a new file cannot be made either, and leaves nothing (one with
            // no attributes to copy can, where an inode is left)
            if (std::string(c.what) != "no room for the attributes") {
                EXPECT_FALSE(write_text((dir / "new.gro").string(), "x\n"));
                EXPECT_EQ(names_in(dir), before);
            }
        }
    });
}

// A file rewritten in place on a full disk gets room for its new text before
// it is touched: a text that needs more room than is free is refused and the
// file, under all its names, keeps its old text whole; one that fits in the
// file's own room goes in. A file the writer may not read shows that nothing
// was written first: its old text could not have been read back.
TEST(OutputsMounts, FilesRewrittenInPlaceOnAFullDiskAreWholeOrUntouched) {
    test::Workdir w(false);
    const fs::path root(w.path());
    IN_NAMESPACE([&] {
        struct Case {
            const char* what;
            bool bind;          // a bind mount of x.gro on y.gro, else a hard link
            long new_size;      // bytes of new text
            bool written;
            bool readable = true;   // else write-only (0200) to its writer
        };
        const Case cases[] = {
            {"hard link, text larger than the free room", false, 6 * page, false},
            {"mount point, text larger than the free room", true, 6 * page, false},
            {"hard link, shorter text", false, 100, true},
            {"mount point, shorter text", true, 100, true},
            {"hard link, write-only, text larger than the free room", false, 6 * page, false, false},
            {"hard link, write-only, shorter text", false, 100, true, false},
        };
        int i = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const fs::path dir = root / ("fs" + std::to_string(i++));
            mount_or_skip("tmpfs", dir, "size=64k,nr_inodes=16");
            const std::string old = std::string(2 * page, 'o') + "\nold end\n";
            put(dir / "x.gro", old);
            if (c.bind) {
                put(dir / "y.gro", "covered\n");
                ASSERT_EQ(mount((dir / "x.gro").c_str(), (dir / "y.gro").c_str(), nullptr, MS_BIND, nullptr), 0)
                    << std::strerror(errno);
            } else {
                ASSERT_EQ(link((dir / "x.gro").c_str(), (dir / "y.gro").c_str()), 0);
            }
            fill_blocks(dir, 2);
            if (::testing::Test::HasFatalFailure()) return;
            const auto before = names_in(dir);
            const auto id = id_of(dir / "x.gro");
            const std::string text = std::string(static_cast<std::size_t>(c.new_size) - 5, 'n') + "\nend\n";
            if (c.readable) {
                EXPECT_EQ(write_text((dir / "y.gro").string(), text), c.written);
            } else {
                ASSERT_EQ(chmod((dir / "x.gro").c_str(), 0200), 0);
                EXPECT_EQ(write_text_held_to_modes((dir / "y.gro").string(), text), c.written);
                ASSERT_EQ(chmod((dir / "x.gro").c_str(), 0644), 0);
            }
            const std::string want = c.written ? text : old;
            EXPECT_EQ(slurp(dir / "x.gro"), want);
            EXPECT_EQ(slurp(dir / "y.gro"), want);
            EXPECT_EQ(id_of(dir / "x.gro"), id);
            EXPECT_EQ(names_in(dir), before);
        }
    });
}

// A .top and its .itp written as the program writes them, on a full disk:
// when one cannot be written, both keep their old files, also where one is
// rewritten in place after the other was put in place.
TEST(OutputsMounts, APairOnAFullDiskKeepsBothOldFiles) {
    test::Workdir w(false);
    const fs::path root(w.path());
    IN_NAMESPACE([&] {
        struct Case {
            const char* what;
            std::vector<std::string> linked;   // those with a second name: rewritten in place
            const char* large;                 // the one whose new text does not fit
        };
        const Case cases[] = {
            {"both replaced, the .itp does not fit", {}, "x.itp"},
            {"both replaced, the .top does not fit", {}, "x.top"},
            {"the .itp in place after the .top is replaced", {"x.itp"}, "x.itp"},
            {"the .top in place after the .itp is replaced", {"x.top"}, "x.top"},
            {"both in place, the .itp after the .top", {"x.top", "x.itp"}, "x.itp"},
        };
        int i = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const fs::path dir = root / ("fs" + std::to_string(i++));
            mount_or_skip("tmpfs", dir, "size=64k,nr_inodes=16");
            put(dir / "x.top", "; old top\n#include \"x.itp\"\n");
            put(dir / "x.itp", "; old itp\n[ moleculetype ]\n");
            for (const std::string& name : c.linked)
                ASSERT_EQ(link((dir / name).c_str(), (dir / ("second" + name)).c_str()), 0);
            fill_blocks(dir, 2);
            if (::testing::Test::HasFatalFailure()) return;
            const auto before = names_in(dir);
            const auto top_id = id_of(dir / "x.top"), itp_id = id_of(dir / "x.itp");
            auto text_for = [&](const std::string& name) {
                return name == c.large ? std::string(6 * page, ';') + "\n" : "; new " + name + "\n";
            };
            EXPECT_THROW(write_pair((dir / "x.top").string(), (dir / "x.itp").string(), text_for("x.top"),
                                    text_for("x.itp")),
                         OutputError);
            EXPECT_EQ(slurp(dir / "x.top"), "; old top\n#include \"x.itp\"\n");
            EXPECT_EQ(slurp(dir / "x.itp"), "; old itp\n[ moleculetype ]\n");
            for (const std::string& name : c.linked) EXPECT_EQ(slurp(dir / ("second" + name)), slurp(dir / name));
            EXPECT_EQ(id_of(dir / "x.top"), top_id);
            EXPECT_EQ(id_of(dir / "x.itp"), itp_id);
            EXPECT_EQ(names_in(dir), before) << "nothing kept aside";
        }
    });
}

// A file an overlay takes from a lower layer on another file system has a
// device other than its folder's, yet it is no mount point: it is replaced
// through a temporary, and a write refused half-way leaves it as it was.
TEST(OutputsMounts, OverlayFilesAreReplacedNotTakenForMountPoints) {
    test::Workdir w(false);
    const fs::path root(w.path());
    IN_NAMESPACE([&] {
        struct Case {
            const char* what;
            std::size_t size;   // of the new text; the upper layer holds 64 KB
            bool written;
        };
        const Case cases[] = {{"text that fits", 3000, true}, {"text larger than the upper layer", 200000, false}};
        int i = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const fs::path dir = root / ("ov" + std::to_string(i++));
            const fs::path lower = dir / "lower", upper = dir / "upper", merged = dir / "merged";
            mount_or_skip("tmpfs", lower, "size=1m");
            mount_or_skip("tmpfs", upper, "size=64k");
            fs::create_directories(upper / "u");
            fs::create_directories(upper / "w");
            fs::create_directories(merged);
            const std::string old = "old coordinates\n";
            put(lower / "x.gro", old);
            const std::string options = "lowerdir=" + lower.string() + ",upperdir=" + (upper / "u").string() +
                                        ",workdir=" + (upper / "w").string();
            if (mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0)
                skip_child(std::string("cannot mount an overlay: ") + std::strerror(errno));
            const auto id = id_of(merged / "x.gro");
            const std::string text = std::string(c.size - 4, 'c') + "\nend\n";
            EXPECT_EQ(write_text((merged / "x.gro").string(), text), c.written);
            EXPECT_EQ(slurp(merged / "x.gro"), c.written ? text : old);
            EXPECT_EQ(id_of(merged / "x.gro") != id, c.written) << "replaced, not rewritten";
            EXPECT_EQ(names_in(merged), std::set<std::string>{"x.gro"});
        }
    });
}

// --- bindfs: no exchange, no fallocate ----------------------------------------

#ifndef FUSE_SUPER_MAGIC
#define FUSE_SUPER_MAGIC 0x65735546
#endif

// bindfs showing the folder src at at, in the child's mount namespace, while
// it lives. Skips the child when it cannot mount.
class Bindfs {
public:
    Bindfs(const fs::path& src, const fs::path& at) : at_(at) {
        fs::create_directories(at);
        std::fflush(stdout);
        pid_ = fork();
        if (pid_ == 0) {
            execlp("bindfs", "bindfs", "-f", src.c_str(), at.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 1000 && pid_ > 0; ++i) {
            struct statfs f {};
            if (statfs(at.c_str(), &f) == 0 && f.f_type == FUSE_SUPER_MAGIC) return;
            int rc;
            if (waitpid(pid_, &rc, WNOHANG) == pid_) pid_ = -1;
            usleep(10000);
        }
        stop();
        skip_child("cannot mount bindfs (package bindfs)");
    }
    ~Bindfs() { stop(); }
    Bindfs(const Bindfs&) = delete;
    Bindfs& operator=(const Bindfs&) = delete;

private:
    fs::path at_;
    pid_t pid_ = -1;

    void stop() {
        if (pid_ <= 0) return;
        if (umount2(at_.c_str(), 0) != 0) umount2(at_.c_str(), MNT_DETACH);
        int rc;
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, &rc, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            usleep(10000);
        }
        kill(pid_, SIGTERM);
        waitpid(pid_, &rc, 0);
        pid_ = -1;
    }
};

// On FUSE, which has no fallocate, a file with a second name is rewritten in
// place with a longer, a shorter or an equal text.
TEST(OutputsMounts, OnBindfsAFileRewrittenInPlaceTakesAnyText) {
    test::Workdir w(false);
    const fs::path root(w.path());
    IN_NAMESPACE([&] {
        const std::string old = "; old itp\n[ moleculetype ]\n";
        const std::pair<const char*, std::string> cases[] = {
            {"longer", std::string(3 * page, ';') + "\n"},
            {"shorter", ";\n"},
            {"as long", std::string(old.size() - 1, '#') + "\n"},
        };
        int i = 0;
        for (const auto& [what, text] : cases) {
            SCOPED_TRACE(what);
            const fs::path dir = root / ("b" + std::to_string(i++)), src = dir / "src";
            mount_or_skip("tmpfs", src, "size=1m");
            put(src / "x.itp", old);
            ASSERT_EQ(link((src / "x.itp").c_str(), (src / "second.itp").c_str()), 0);
            const auto id = id_of(src / "x.itp");
            {
                Bindfs b(src, dir / "mnt");
                ASSERT_EQ(chdir(dir.c_str()), 0);
                EXPECT_EQ(write_error("mnt/x.itp", text).value_or(""), "");
            }
            EXPECT_EQ(slurp(src / "x.itp"), text);
            EXPECT_EQ(slurp(src / "second.itp"), text);
            EXPECT_EQ(id_of(src / "x.itp"), id) << "rewritten in place";
            EXPECT_EQ(names_in(src), (std::set<std::string>{"second.itp", "x.itp"}));
        }
    });
}

// FUSE cannot exchange two files: a pair is still replaced, each file keeping
// its mode, with one link each and nothing left beside them.
TEST(OutputsMounts, OnBindfsWithoutAnExchangeAPairIsReplaced) {
    test::Workdir w(false);
    const fs::path root(w.path());
    IN_NAMESPACE([&] {
        const fs::path src = root / "src", mnt = root / "mnt";
        mount_or_skip("tmpfs", src, "size=1m");
        put(src / "x.top", "old top\n");
        put(src / "x.itp", "old itp\n");
        ASSERT_EQ(chmod((src / "x.top").c_str(), 0640), 0);
        const auto top_id = id_of(src / "x.top"), itp_id = id_of(src / "x.itp");
        {
            Bindfs b(src, mnt);
            EXPECT_NO_THROW(write_pair((mnt / "x.top").string(), (mnt / "x.itp").string()));
        }
        EXPECT_EQ(slurp(src / "x.top"), "new top\n");
        EXPECT_EQ(slurp(src / "x.itp"), "new itp\n");
        EXPECT_NE(id_of(src / "x.top"), top_id);
        EXPECT_NE(id_of(src / "x.itp"), itp_id);
        for (const char* name : {"x.top", "x.itp"}) EXPECT_EQ(outtest::lstat_of(src / name).st_nlink, 1u) << name;
        EXPECT_EQ(outtest::lstat_of(src / "x.top").st_mode & 07777, 0640u);
        EXPECT_EQ(names_in(src), (std::set<std::string>{"x.itp", "x.top"}));
    });
}

// Without an exchange the file whose earlier text is largest is renamed last
// and needs no copy: a request that has room for its new texts and for
// copies of the small earlier files is written, whatever its order, also
// where a new file comes after the largest.
TEST(OutputsMounts, OnBindfsTheLargestEarlierFileNeedsNoRoomForACopy) {
    test::Workdir w(false);
    const fs::path root(w.path());
    IN_NAMESPACE([&] {
        struct Case {
            const char* what;
            std::vector<const char*> names;   // in the order of the request; FFderiv.txt is new
        };
        const Case cases[] = {
            {"the .itp first", {"x.itp", "x.top"}},
            {"a new file after the .itp", {"x.top", "x.itp", "FFderiv.txt"}},
        };
        const std::size_t itp_size = 24 * page;
        int i = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const fs::path dir = root / ("b" + std::to_string(i++)), src = dir / "src";
            mount_or_skip("tmpfs", src, "size=256k,nr_inodes=16");
            put(src / "x.itp", std::string(itp_size - 1, 'o') + "\n");
            put(src / "x.top", "old top\n");
            // room for the new texts and a copy of the .top, not for a copy of the .itp
            const long pages_needed = static_cast<long>(itp_size / page) + 3;
            ASSERT_GE(free_blocks(src), pages_needed);
            ASSERT_LT(free_blocks(src), pages_needed + static_cast<long>(itp_size / page));
            auto text_of = [&](const std::string& name) {
                return name == "x.itp" ? std::string(itp_size - 1, 'n') + "\n" : "new " + name + "\n";
            };
            {
                Bindfs b(src, dir / "mnt");
                Outputs out;
                for (const char* name : c.names) out.add((dir / "mnt" / name).string()).text(text_of(name));
                EXPECT_NO_THROW(out.commit());
            }
            std::set<std::string> names;
            for (const char* name : c.names) {
                EXPECT_TRUE(slurp(src / name) == text_of(name)) << name;
                names.insert(name);
            }
            EXPECT_EQ(names_in(src), names);
        }
    });
}

// In a folder where no file may be made (immutable, as on some snapshots),
// a file the user may write is rewritten in place, alone or with others; a
// new file is refused.
TEST(OutputsMounts, InAnImmutableFolderAWritableFileIsRewrittenInPlace) {
    test::Workdir w(false);
    const fs::path root(w.path());
    IN_NAMESPACE([&] {
        const fs::path dir = root / "fs";
        mount_or_skip("tmpfs", dir, "size=1m");
        put(dir / "x.gro", "old gro\n");
        put(dir / "x.top", "old top\n");
        put(dir / "x.itp", "old itp\n");
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) skip_child(std::string("no file flags: ") + std::strerror(errno));
        flags |= FS_IMMUTABLE_FL;
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            skip_child(std::string("cannot make a folder immutable: ") + std::strerror(errno));
        const auto before = names_in(dir);
        const auto gro = id_of(dir / "x.gro"), top = id_of(dir / "x.top"), itp = id_of(dir / "x.itp");
        EXPECT_EQ(write_error((dir / "x.gro").string(), "new gro, longer\n").value_or(""), "");
        EXPECT_NO_THROW(write_pair((dir / "x.top").string(), (dir / "x.itp").string(), "new\n", "new itp, longer\n"));
        const std::string fresh = (dir / "new.gro").string();
        EXPECT_EQ(write_error(fresh, "x\n").value_or(""),
                  "Unable to create file " + fresh + ": Operation not permitted");
        flags &= ~FS_IMMUTABLE_FL;
        EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
        ::close(fd);
        EXPECT_EQ(slurp(dir / "x.gro"), "new gro, longer\n");
        EXPECT_EQ(slurp(dir / "x.top"), "new\n");
        EXPECT_EQ(slurp(dir / "x.itp"), "new itp, longer\n");
        EXPECT_EQ(id_of(dir / "x.gro"), gro);
        EXPECT_EQ(id_of(dir / "x.top"), top);
        EXPECT_EQ(id_of(dir / "x.itp"), itp);
        EXPECT_EQ(names_in(dir), before);
    });
}

// A failed write says why, after the file as the user named it.
TEST(OutputsMounts, ErrorsNameTheirCause) {
    test::Workdir w(false);
    const fs::path root(w.path());
    fs::permissions(root, fs::perms::others_exec, fs::perm_options::add);   // for nobody
    IN_NAMESPACE([&] {
        ASSERT_EQ(chdir(root.c_str()), 0);
        enum class Setup { ReadOnlyFolder, NoInodeFree, NoBlockFree, InPlaceNoRoom, BindfsInPlace };
        struct Case {
            const char* what;
            Setup setup;
            const char* path;
            std::string said;   // empty: written
        };
        const Case cases[] = {
            {"a folder the user may not write", Setup::ReadOnlyFolder, "ro/x.gro",
             "Unable to create file ro/x.gro: Permission denied"},
            {"no inode free", Setup::NoInodeFree, "t1/x.gro", "Unable to create file t1/x.gro: No space left on device"},
            {"no block free", Setup::NoBlockFree, "t2/x.gro", "Unable to write file t2/x.gro: No space left on device"},
            {"in place, no room", Setup::InPlaceNoRoom, "t3/x.gro",
             "Unable to write file t3/x.gro: No space left on device"},
            {"bindfs, in place, a longer text", Setup::BindfsInPlace, "mnt/x.gro", ""},
        };
        const std::string text = std::string(3 * page, 'n') + "\n";
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const fs::path dir = root / fs::path(c.path).parent_path();
            std::optional<Bindfs> bindfs;
            switch (c.setup) {
            case Setup::ReadOnlyFolder:
                fs::create_directory(dir);
                ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
                break;
            case Setup::NoInodeFree:
                mount_or_skip("tmpfs", dir, "size=64k,nr_inodes=4");
                put(dir / "x.gro", "old\n");
                fill_inodes(dir);
                break;
            case Setup::NoBlockFree:
                mount_or_skip("tmpfs", dir, "size=64k,nr_inodes=16");
                put(dir / "x.gro", "old\n");
                fill_blocks(dir, 0);
                break;
            case Setup::InPlaceNoRoom:
                mount_or_skip("tmpfs", dir, "size=64k,nr_inodes=16");
                put(dir / "x.gro", "old\n");
                ASSERT_EQ(link((dir / "x.gro").c_str(), (dir / "y.gro").c_str()), 0);
                fill_blocks(dir, 1);
                break;
            case Setup::BindfsInPlace:
                mount_or_skip("tmpfs", root / "src", "size=1m");
                put(root / "src" / "x.gro", "old\n");
                ASSERT_EQ(link((root / "src" / "x.gro").c_str(), (root / "src" / "y.gro").c_str()), 0);
                bindfs.emplace(root / "src", dir);
                break;
            }
            if (HasFatalFailure()) return;
            const auto before = names_in(dir);
            const std::string said = c.setup == Setup::ReadOnlyFolder
                                         ? outtest::error_as_nobody(c.path, text)
                                         : write_error(c.path, text).value_or("");
            EXPECT_EQ(said, c.said);
            EXPECT_EQ(names_in(dir), before) << "no temporaries";
            if (c.said.empty()) {
                EXPECT_EQ(slurp(c.path), text);
            } else if (fs::exists(c.path)) {
                EXPECT_EQ(slurp(c.path), "old\n");
            }
        }
    });
}

// --- ACLs and extended attributes ------------------------------------------

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

// Runs a shell command; its standard output, or nothing when it fails.
std::optional<std::string> shell(const std::string& cmd) {
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) return std::nullopt;
    return out;
}

bool have_tools() {
    return shell("command -v setfacl && command -v getfacl && command -v setfattr && command -v getfattr").has_value();
}

// getfacl's listing without its "# file:" line.
std::string acl_of(const fs::path& p) {
    const auto out = shell("getfacl --absolute-names " + quoted(p.string()));
    EXPECT_TRUE(out.has_value()) << p;
    std::string s = out.value_or("");
    if (s.rfind("# file:", 0) == 0) s.erase(0, s.find('\n') + 1);
    return s;
}

// Every extended attribute and its value (the ACL's among them).
std::string attributes_of(const fs::path& p) {
    const auto out = shell("getfattr --absolute-names -d -m - -e hex " + quoted(p.string()));
    EXPECT_TRUE(out.has_value()) << p;
    std::string s = out.value_or("");
    if (s.rfind("# file:", 0) == 0) s.erase(0, s.find('\n') + 1);
    return s;
}

// Can files in dir take an ACL and a user attribute?
bool supports_acl_and_xattr(const fs::path& dir) {
    const fs::path probe = dir / "probe";
    put(probe, "");
    const bool ok = shell("setfacl -m u:nobody:r " + quoted(probe.string())).has_value() &&
                    shell("setfattr -n user.probe -v 1 " + quoted(probe.string())).has_value();
    fs::remove(probe);
    return ok;
}

#define SKIP_WITHOUT_ACL_TOOLS(dir)                                                      \
    do {                                                                                 \
        if (!have_tools())                                                               \
            GTEST_SKIP() << "setfacl/getfacl/setfattr/getfattr missing (packages acl, attr)"; \
        if (!supports_acl_and_xattr(dir))                                                \
            GTEST_SKIP() << "no ACLs or user attributes on this file system";            \
    } while (0)

void run_ok(const std::string& cmd) { ASSERT_TRUE(shell(cmd).has_value()) << cmd; }

// A replaced file keeps its ACL and attributes, and takes none from a
// default ACL of its folder.
TEST(OutputsMounts, ReplacedFilesKeepTheirAclAndAttributes) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    SKIP_WITHOUT_ACL_TOOLS(dir);
    struct Case {
        const char* what;
        const char* file_setup;     // @ stands for the file
        const char* folder_setup;   // then, @ for its folder; may be empty
        const char* shows;          // in the file's attributes once set up (may be empty)
    };
    const Case cases[] = {
        {"named user and attributes",
         "setfacl -m u:nobody:rw @ && setfattr -n user.origin -v notebook-7 @ && setfattr -n user.empty @", "",
         "user.origin=0x6e6f7465626f6f6b2d37"},
        {"no ACL, in a folder with a default ACL", "true", "setfacl -d -m u:nobody:rwx,o::--- @", ""},
        {"own ACL, in a folder with another default ACL", "setfacl -m g:nogroup:r,m::rw @",
         "setfacl -d -m u:nobody:rwx @", "system.posix_acl_access"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path sub = dir / ("d" + std::to_string(i++));
        fs::create_directory(sub);
        const fs::path file = sub / "x.gro";
        put(file, "old\n");
        ASSERT_EQ(chmod(file.c_str(), 0640), 0);
        auto with = [](const std::string& cmd, const fs::path& p) {
            std::string out;
            for (char ch : cmd) out += ch == '@' ? quoted(p.string()) : std::string(1, ch);
            return out;
        };
        run_ok(with(c.file_setup, file));
        if (*c.folder_setup) run_ok(with(c.folder_setup, sub));
        if (HasFatalFailure()) return;
        const std::string acl = acl_of(file), attrs = attributes_of(file);
        EXPECT_NE(attrs.find(c.shows), std::string::npos) << attrs;
        const auto id = id_of(file);
        ASSERT_TRUE(write_text(file.string(), "new\n"));
        EXPECT_EQ(slurp(file), "new\n");
        EXPECT_NE(id_of(file), id) << "replaced, not rewritten";
        EXPECT_EQ(acl_of(file), acl);
        EXPECT_EQ(attributes_of(file), attrs);
        EXPECT_EQ(names_in(sub), std::set<std::string>{"x.gro"});
    }
}

// A new file gets what open() with mode 0666 gives a file in its folder: the
// folder's default ACL (the umask then does not count), or the umask.
TEST(OutputsMounts, NewFilesGetTheAclOpenWouldGive) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    SKIP_WITHOUT_ACL_TOOLS(dir);
    struct Case {
        const char* what;
        const char* folder_setup;   // its path appended; empty: none
    };
    const Case cases[] = {
        {"default ACL with a named user", "setfacl -d -m u:nobody:rw,g::r,o::---"},
        {"default ACL of the base entries only", "setfacl -d -m u::rw,g::rw,o::r"},
        {"no default ACL", ""},
    };
    int i = 0;
    for (const Case& c : cases) {
        const fs::path sub = dir / ("d" + std::to_string(i++));
        fs::create_directory(sub);
        if (*c.folder_setup) run_ok(std::string(c.folder_setup) + " " + quoted(sub.string()));
        if (HasFatalFailure()) return;
        for (mode_t mask : {mode_t(022), mode_t(077)}) {
            SCOPED_TRACE(std::string(c.what) + ", umask " + std::to_string(mask));
            const std::string tag = std::to_string(mask);
            const mode_t was = umask(mask);
            const int fd = ::open((sub / ("open" + tag)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            const bool made = write_text((sub / ("written" + tag)).string(), "x\n");
            umask(was);
            ASSERT_GE(fd, 0);
            ::close(fd);
            ASSERT_TRUE(made);
            struct stat a {}, b {};
            ASSERT_EQ(stat((sub / ("open" + tag)).c_str(), &a), 0);
            ASSERT_EQ(stat((sub / ("written" + tag)).c_str(), &b), 0);
            EXPECT_EQ(b.st_mode, a.st_mode);
            EXPECT_EQ(acl_of(sub / ("written" + tag)), acl_of(sub / ("open" + tag)));
        }
    }
}

// A file whose extended attributes a new file cannot take is rewritten in
// place and keeps its ACL. Without CAP_SETFCAP a file capability cannot be
// given to a temporary.
TEST(OutputsMounts, FilesWhoseAttributesCannotBeCopiedAreWrittenInPlace) {
    test::Workdir w(false);
    const fs::path dir(w.path());
    SKIP_WITHOUT_ACL_TOOLS(dir);
    if (geteuid() != 0) GTEST_SKIP() << "setting a file capability needs root";
    const fs::path file = dir / "x.gro";
    put(file, "old\n");
    run_ok("setfacl -m u:nobody:rw " + quoted(file.string()));
    vfs_cap_data cap{};
    cap.magic_etc = htole32(VFS_CAP_REVISION_2);
    cap.data[0].permitted = htole32(1u << CAP_NET_BIND_SERVICE);
    if (setxattr(file.c_str(), "security.capability", &cap, sizeof cap, 0) != 0)
        GTEST_SKIP() << "no file capabilities here: " << std::strerror(errno);
    const std::string acl = acl_of(file);
    const auto id = id_of(file);
    const auto why = in_child(
        [&] {
            ASSERT_TRUE(drop_capabilities({CAP_SETFCAP}));
            ASSERT_NE(setxattr(file.c_str(), "security.capability", &cap, sizeof cap, 0), 0)
                << "CAP_SETFCAP still held";
            EXPECT_TRUE(write_text(file.string(), "new\n"));
        },
        false);
    if (why) GTEST_SKIP() << *why;
    EXPECT_EQ(slurp(file), "new\n");
    EXPECT_EQ(id_of(file), id) << "rewritten in place";
    EXPECT_EQ(acl_of(file), acl);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"x.gro"});
}

// The access ACL of a file as text; empty when it has none it can show.
std::string acl_text(const fs::path& p) {
    acl_t a = acl_get_file(p.c_str(), ACL_TYPE_ACCESS);
    if (!a) return "";
    char* t = acl_to_text(a, nullptr);
    std::string s = t ? t : "";
    acl_free(t);
    acl_free(a);
    return s;
}

std::string xattr_of(const fs::path& p, const char* name) {
    char buf[256];
    const ssize_t n = getxattr(p.c_str(), name, buf, sizeof buf);
    return n < 0 ? std::string("(none)") : std::string(buf, static_cast<std::size_t>(n));
}

// With an empty file system over /proc, a file is replaced as anywhere, with
// its mode, ACL and attributes, and output paths are still told apart.
TEST(OutputsMounts, WithoutProcFilesAreReplacedWithWhatTheyHad) {
    test::Workdir w(false);
    const fs::path root(w.path());
    IN_NAMESPACE([&] {
        const fs::path dir = root / "fs";
        mount_or_skip("tmpfs", dir, "size=1m");
        const fs::path gro = dir / "x.gro";
        put(gro, "old\n");
        ASSERT_EQ(chmod(gro.c_str(), 0640), 0);
        if (setxattr(gro.c_str(), "user.origin", "notebook-7", 10, 0) != 0)
            skip_child(std::string("no user attributes on tmpfs: ") + std::strerror(errno));
        acl_t acl = acl_from_text("u::rw-,u:nobody:r--,g::r--,m::r--,o::---");
        ASSERT_NE(acl, nullptr);
        ASSERT_EQ(acl_set_file(gro.c_str(), ACL_TYPE_ACCESS, acl), 0) << std::strerror(errno);
        acl_free(acl);
        fs::create_directory(dir / "sub");
        fs::create_symlink("x.gro", dir / "link.gro");
        const std::string acl_before = acl_text(gro);
        const auto id = id_of(gro);

        mount_or_skip("tmpfs", "/proc", "size=16k");
        ASSERT_FALSE(fs::exists("/proc/self")) << "/proc is still there";

        EXPECT_TRUE(write_text(gro.string(), "new\n"));
        EXPECT_EQ(slurp(gro), "new\n");
        EXPECT_NE(id_of(gro), id) << "replaced, not rewritten";
        struct stat sb {};
        ASSERT_EQ(stat(gro.c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 07777, 0640u);
        EXPECT_EQ(xattr_of(gro, "user.origin"), "notebook-7");
        EXPECT_EQ(acl_text(gro), acl_before);
        EXPECT_NE(acl_before.find("user:nobody:r--"), std::string::npos) << acl_before;
        EXPECT_TRUE(write_text((dir / "new.gro").string(), "fresh\n"));
        EXPECT_TRUE(write_text((dir / "link.gro").string(), "via the link\n"));
        EXPECT_EQ(slurp(gro), "via the link\n");
        EXPECT_TRUE(fs::is_symlink(dir / "link.gro"));
        EXPECT_TRUE(write_text("/dev/null", "nothing\n"));
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"link.gro", "new.gro", "sub", "x.gro"}));

        struct Case {
            fs::path a, b;
            bool same;
        };
        const Case cases[] = {
            {gro, dir / "." / "x.gro", true},
            {gro, dir / "sub" / ".." / "x.gro", true},
            {dir / "link.gro", gro, true},
            {dir / "n.gro", dir / "sub" / ".." / "n.gro", true},   // neither there yet
            {gro, dir / "new.gro", false},
            {gro, dir / "sub" / "x.gro", false},
        };
        for (const Case& c : cases)
            EXPECT_EQ(same_output_file(c.a.string(), c.b.string()), c.same) << c.a << " " << c.b;
        EXPECT_EQ(real_folder((dir / "sub" / "..").string()), dir.string());
    });
}

}  // namespace
}  // namespace varnok
