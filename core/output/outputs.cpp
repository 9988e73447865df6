// The commit of a request's files. The rules and limits it keeps are told in
// outputs.hpp; the route of each file is decided by prepare(), from the
// reasons of InPlaceReason.
#include "core/output/outputs.hpp"

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/output/held_signals.hpp"
#include "core/output/target.hpp"

namespace varnok {

namespace {

// How a file is put in place.
enum class Route {
    Direct,    // no regular file: written through its path
    New,       // not there yet: a temporary is renamed to its name
    Replace,   // a temporary with its metadata is renamed over it
    InPlace,   // rewritten in its own inode
};

// Why a file is rewritten in place instead of replaced.
enum class InPlaceReason {
    HardLinks,            // its other names would keep the earlier text
    MountPoint,           // a file mounted over its name cannot be renamed over
    NoNewFile,            // its folder takes no new file: the user may not write it, or it is immutable
    MetadataNotTaken,     // a new file cannot take its owner, group, ACL or attributes
};

// errno of a failed step, kept for its message.
struct Failure {
    int err;
};

[[noreturn]] void fail() { throw Failure{errno}; }

// Gives the hidden name s, made by hidden_name, another random ending.
void new_ending(std::string& s) {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char r[6];
    if (::getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
        static unsigned long n = 0;
        unsigned long v = static_cast<unsigned long>(::getpid()) * 2654435761UL + ++n * 40503UL;
        for (unsigned char& c : r) c = static_cast<unsigned char>(v >>= 5);
    }
    for (std::size_t i = 0; i < sizeof r; ++i) s[s.size() - sizeof r + i] = chars[r[i] % 62];
}

// A hidden name ".name.XXXXXX" beside name, within NAME_MAX; a long name is
// cut at a character boundary (UTF-8).
std::string hidden_name(const std::string& name) {
    std::size_t cut = std::min<std::size_t>(name.size(), NAME_MAX - 8);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    std::string s = "." + name.substr(0, cut) + ".XXXXXX";
    new_ending(s);
    return s;
}

// Writes n bytes at offset at, or, with at -1, where the file stands (a
// FIFO, a device). Throws Failure.
void write_bytes(int fd, const char* p, std::size_t n, off_t at) {
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = at < 0 ? ::write(fd, p + done, n - done)
                                 : ::pwrite(fd, p + done, n - done, at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) fail();
        done += static_cast<std::size_t>(w);
    }
}

// Writes the bytes [from, to) of text, each at its own offset, or, with
// at_offsets false, where the file stands. Throws Failure.
void write_range(int fd, const OutText& text, std::size_t from, std::size_t to, bool at_offsets = true) {
    std::size_t start = 0;   // of the piece in the text
    for (const std::string& piece : text.pieces()) {
        const std::size_t begin = std::max(from, start), end = std::min(to, start + piece.size());
        if (begin < end)
            write_bytes(fd, piece.data() + (begin - start), end - begin, at_offsets ? static_cast<off_t>(begin) : -1);
        start += piece.size();
        if (start >= to) break;
    }
}

// Reads the open file from its start a buffer at a time, giving each block
// to take(data, size, offset). Throws Failure.
template <class Take>
void each_block(int fd, const Take& take) {
    char buf[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail();
        if (n == 0) return;
        take(buf, static_cast<std::size_t>(n), at);
        at += n;
    }
}

// Copies the open file from into to. Throws Failure.
void copy_file(int from, int to) {
    each_block(from, [to](const char* p, std::size_t n, off_t at) { write_bytes(to, p, n, at); });
}

// The whole text of an open file; false when it cannot be read.
bool read_all(int fd, OutText& text) {
    try {
        each_block(fd, [&text](const char* p, std::size_t n, off_t) { text.text(std::string_view(p, n)); });
    } catch (const Failure&) {
        return false;
    }
    return true;
}

// Closes a file written: some file systems (NFS) report a failed write only
// here. Throws Failure.
void close_written(int& fd) {
    const int rc = ::close(fd);
    fd = -1;
    if (rc != 0) fail();
}

// A file mounted over its name. The kernel's mount-root flag decides where it
// is reported; elsewhere a device other than the folder's (an overlay gives
// its files their layer's device while it reports the flag).
bool is_mount_point(int dir, const std::string& name, const struct stat& sb) {
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx sx;
    if (::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, 0, &sx) == 0 && (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    struct stat fsb;
    return ::fstat(dir, &fsb) == 0 && fsb.st_dev != sb.st_dev;
}

// Not allowed or not supported, as opposed to no room or an I/O error.
bool not_allowed(int err) { return err == EPERM || err == EACCES || err == ENOTSUP || err == EINVAL; }

// The first errno that libattr and libacl report.
struct ErrorCatch : error_context {
    int err = 0;
    ErrorCatch() : error_context{&note, nullptr, nullptr} {}
    static void note(error_context* c, const char*, ...) {
        auto* self = static_cast<ErrorCatch*>(c);
        if (!self->err) self->err = errno ? errno : EIO;
    }
};

// Gives the file fd what the earlier file old has: owner and group, mode and
// ACL (the mode first, as a later chmod would rewrite the ACL on NFSv4), and
// the extended attributes a user may set (/etc/xattr.conf). Throws Failure.
void take_metadata(int fd, int old) {
    struct stat os, ns;
    if (::fstat(old, &os) != 0 || ::fstat(fd, &ns) != 0) fail();
    if ((ns.st_uid != os.st_uid || ns.st_gid != os.st_gid) && ::fchown(fd, os.st_uid, os.st_gid) != 0) fail();
    ErrorCatch c;
    if (::perm_copy_fd(nullptr, old, nullptr, fd, &c) != 0 || ::attr_copy_fd(nullptr, old, nullptr, fd, nullptr, &c) != 0)
        throw Failure{c.err ? c.err : EIO};
}

// Makes a hidden file beside the target under name (a name of hidden_name,
// given another ending while it is taken), with the metadata of the earlier
// file old when there is one (else as open() makes a new file: the umask or
// the folder's default ACL), and fills it by fill(fd). made: it was made; a
// failure after that removes it again. Allocates nothing but what libacl and
// libattr take for the metadata, whose lack is a Failure.
template <class Fill>
void make_hidden(const Target& t, std::string& name, int old, bool& made, const Fill& fill) {
    made = false;
    int fd = -1;
    for (int tries = 1; fd < 0; ++tries) {
        fd = ::openat(t.dir(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old >= 0 ? 0600 : 0666);
        if (fd >= 0) break;
        if (errno != EEXIST || tries == 100) fail();
        new_ending(name);
    }
    made = true;
    try {
        if (old >= 0) take_metadata(fd, old);
        fill(fd);
        close_written(fd);
    } catch (const Failure&) {
        if (fd >= 0) ::close(fd);
        ::unlinkat(t.dir(), name.c_str(), 0);
        throw;
    }
}

// Rewrites the open file to hold text. Room is taken first: the part beyond
// the earlier length is written before anything else, and a failure there
// cuts the file back, unchanged; the head follows at once. changed:
// something of it was overwritten.
void rewrite(int fd, const OutText& text, bool& changed) {
    changed = false;
    struct stat sb;
    if (::fstat(fd, &sb) != 0) fail();
    const auto old_size = static_cast<std::size_t>(sb.st_size);
    if (text.size() > old_size) {
        try {
            write_range(fd, text, old_size, text.size());
        } catch (const Failure&) {
            if (::ftruncate(fd, sb.st_size) != 0) changed = true;
            throw;
        }
    }
    changed = true;
    write_range(fd, text, 0, std::min(old_size, text.size()));
    if (text.size() < old_size && ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) fail();
}

// The file itself, to be rewritten: read-write when it may be read.
int open_in_place(const Target& t) {
    const int fd = ::openat(t.dir(), t.name().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) return ::openat(t.dir(), t.name().c_str(), O_WRONLY | O_CLOEXEC);
    return fd;
}

// What putting back a file left undone.
enum class Left {
    Nothing,
    NotRemoved,       // New: it could not be removed again
    Kept,             // Replace: the earlier file stays under its hidden name
    NotReadBack,      // InPlace: its earlier text could not be read
    NotWrittenBack,   // InPlace: its earlier text could not be written again
};

// One file of a commit.
struct Step {
    const Target* target;
    const OutText* text;
    Route route = Route::New;
    int fd = -1;            // Replace: the earlier file (read); InPlace: the file, until written and closed
    off_t old_size = -1;    // of the earlier file; -1 for none
    std::string temp;       // New, Replace: the temporary, until placed
    bool temp_made = false; // a failure came after the temporary was made
    std::string spare;      // Replace: a hidden name for a copy of the earlier file
    std::string kept;       // Replace, once placed: the earlier file under a hidden name
    bool old_known = false; // InPlace: old_text holds its earlier text
    OutText old_text;
    bool placed = false;
    Left left = Left::Nothing;   // once put back
    int left_err = 0;

    Step(const Target* t, const OutText* x) : target(t), text(x) {}
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    ~Step() {
        if (fd >= 0) ::close(fd);
    }
    const std::string& path() const { return target->path(); }
};

// Makes the temporary of the file, with the metadata of old when it is not -1.
void make_temp(Step& s, int old) {
    std::string name = hidden_name(s.target->name());
    make_hidden(*s.target, name, old, s.temp_made, [&](int fd) { write_range(fd, *s.text, 0, s.text->size()); });
    s.temp.swap(name);
}

// Rewrites the file in place, for the reason given.
void go_in_place(Step& s, InPlaceReason) {
    if (s.fd >= 0) ::close(s.fd);
    s.route = Route::InPlace;
    s.fd = open_in_place(*s.target);
    if (s.fd < 0) fail();
    s.old_known = read_all(s.fd, s.old_text);
}

// Decides the route of a file and makes its temporary. Throws Failure.
void prepare(Step& s) {
    const Target& t = *s.target;
    struct stat sb;
    if (::fstatat(t.dir(), t.name().c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) fail();
        s.route = Route::New;
        make_temp(s, -1);
        return;
    }
    if (!S_ISREG(sb.st_mode)) throw Failure{S_ISDIR(sb.st_mode) ? EISDIR : EINVAL};   // it changed since add()
    s.old_size = sb.st_size;
    if (sb.st_nlink > 1) return go_in_place(s, InPlaceReason::HardLinks);
    if (is_mount_point(t.dir(), t.name(), sb)) return go_in_place(s, InPlaceReason::MountPoint);
    s.fd = ::openat(t.dir(), t.name().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (s.fd < 0) {
        if (errno == EACCES) return go_in_place(s, InPlaceReason::MetadataNotTaken);
        fail();
    }
    try {
        make_temp(s, s.fd);
    } catch (const Failure& f) {
        if (!s.temp_made && (f.err == EPERM || f.err == EACCES)) return go_in_place(s, InPlaceReason::NoNewFile);
        if (s.temp_made && not_allowed(f.err)) return go_in_place(s, InPlaceReason::MetadataNotTaken);
        throw;
    }
    s.spare = hidden_name(t.name());
    s.route = Route::Replace;
}

// Puts a prepared file in place. Unless it is the last, an earlier file is
// kept under a hidden name until the others are in place: the two are
// exchanged, or, where the file system cannot exchange, a hidden copy of it
// is made first, so that its own name holds a whole file at every moment.
// Where that copy is needed and may_copy is false, returns false with
// nothing done. Allocates nothing but for the copy's metadata (make_hidden).
bool place(Step& s, bool last, bool may_copy) {
    const Target& t = *s.target;
    const int dir = t.dir();
    const char* name = t.name().c_str();
    if (s.route == Route::InPlace) {
        bool changed = false;
        try {
            rewrite(s.fd, *s.text, changed);
            close_written(s.fd);
        } catch (const Failure&) {
            s.placed = changed;   // to be put back
            throw;
        }
    } else if (s.route == Route::New || last) {
        if (::renameat(dir, s.temp.c_str(), dir, name) != 0) fail();
        s.temp.clear();
    } else if (::renameat2(dir, s.temp.c_str(), dir, name, RENAME_EXCHANGE) == 0) {
        s.kept.swap(s.temp);
    } else {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) fail();
        if (!may_copy) return false;
        bool made = false;
        make_hidden(t, s.spare, s.fd, made, [&](int fd) { copy_file(s.fd, fd); });
        s.kept.swap(s.spare);
        if (::renameat(dir, s.temp.c_str(), dir, name) != 0) {
            const int err = errno;
            ::unlinkat(dir, s.kept.c_str(), 0);
            s.kept.clear();
            throw Failure{err};
        }
        s.temp.clear();
    }
    s.placed = true;
    return true;
}

// Puts back a placed file; what it could not do is left in s.left. Allocates
// nothing.
void put_back(Step& s) {
    const Target& t = *s.target;
    const char* name = t.name().c_str();
    switch (s.route) {
    case Route::New:
        if (::unlinkat(t.dir(), name, 0) != 0) s.left = Left::NotRemoved;
        return;
    case Route::Replace:
        if (!s.kept.empty() && ::renameat(t.dir(), s.kept.c_str(), t.dir(), name) != 0) s.left = Left::Kept;
        return;
    case Route::InPlace:
        if (!s.old_known) {
            s.left = Left::NotReadBack;
            return;
        }
        try {
            if (s.fd < 0 && (s.fd = open_in_place(t)) < 0) fail();
            bool changed = false;
            rewrite(s.fd, s.old_text, changed);
            close_written(s.fd);
        } catch (const Failure& f) {
            s.left = Left::NotWrittenBack;
            s.left_err = f.err;
        }
        return;
    case Route::Direct:
        return;
    }
}

// What putting back the file left undone, for the message.
std::string left_undone(const Step& s) {
    switch (s.left) {
    case Left::Nothing:
        return "";
    case Left::NotRemoved:
        return s.path() + " could not be removed again";
    case Left::Kept:
        return s.path() + " holds the new text, its earlier text is kept in " + s.target->shown(s.kept);
    case Left::NotReadBack:
        return s.path() + " holds the new text, its earlier text could not be read back";
    case Left::NotWrittenBack:
        return s.path() + " holds the new text, its earlier text could not be written back: " + cause(s.left_err);
    }
    return "";
}

void write_direct(const Target& t, const OutText& text) {
    int fd = ::open(t.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw OutputError("Unable to create file " + t.path() + ": " + cause(errno));
    try {
        write_range(fd, text, 0, text.size(), false);
        close_written(fd);
    } catch (const Failure& f) {
        if (fd >= 0) ::close(fd);
        throw OutputError("Unable to write file " + t.path() + ": " + cause(f.err));
    }
}

}  // namespace

struct Outputs::File {
    Target target;
    OutText text;
};

Outputs::Outputs() = default;
Outputs::~Outputs() = default;

OutText& Outputs::add(const std::string& path) {
    Target t(path);
    if (!t.direct()) {
        // A file the user may not write is not replaced behind his back.
        const bool exists = ::faccessat(t.dir(), t.name().c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
        if (::faccessat(t.dir(), exists ? t.name().c_str() : ".", W_OK, 0) != 0)
            throw OutputError("Unable to create file " + path + ": " + cause(errno));
    }
    files_.push_back(std::make_unique<File>(File{std::move(t), OutText(path)}));
    return files_.back()->text;
}

void Outputs::commit() {
    std::vector<std::unique_ptr<Step>> steps;
    for (const auto& f : files_) {
        if (f->target.direct()) {
            write_direct(f->target, f->text);
            continue;
        }
        try {
            steps.push_back(std::make_unique<Step>(&f->target, &f->text));
        } catch (const std::bad_alloc&) {
            throw OutputError("Unable to write file " + f->target.path() + ": " + cause(ENOMEM));
        }
    }
    SignalsHeld held;
    // Puts back what was placed, latest first, and removes the temporaries;
    // then tells what could not be put back.
    const auto stop = [&](const Step& failed, int err, const char* what) {
        for (auto s = steps.rbegin(); s != steps.rend(); ++s) {
            if ((*s)->placed) put_back(**s);
            if (!(*s)->temp.empty()) ::unlinkat((*s)->target->dir(), (*s)->temp.c_str(), 0);
        }
        std::string left;
        for (auto s = steps.rbegin(); s != steps.rend(); ++s)
            if ((*s)->left != Left::Nothing) left += "; " + left_undone(**s);
        throw OutputError(std::string("Unable to ") + what + " file " + failed.path() + ": " + cause(err) + left);
    };
    for (auto& s : steps) {
        try {
            prepare(*s);
        } catch (const Failure& f) {
            stop(*s, f.err, s->temp_made ? "write" : "create");
        } catch (const std::bad_alloc&) {
            stop(*s, ENOMEM, "write");
        }
    }
    // Files rewritten in place come last: nothing else can fail after them.
    const auto in_place =
        std::stable_partition(steps.begin(), steps.end(), [](const auto& s) { return s->route != Route::InPlace; });
    bool may_copy = false;
    for (auto s = steps.begin(); s != steps.end();) {
        bool placed = false;
        try {
            placed = place(**s, s + 1 == steps.end(), may_copy);
        } catch (const Failure& f) {
            stop(**s, f.err, "write");
        } catch (const std::bad_alloc&) {
            stop(**s, ENOMEM, "write");
        }
        if (placed) {
            ++s;
            continue;
        }
        // Where files cannot be exchanged, each earlier file but the last is
        // copied: the largest of those left goes last, and needs no copy.
        auto largest = s;
        for (auto r = s; r != in_place; ++r)
            if ((*r)->old_size >= (*largest)->old_size) largest = r;
        std::rotate(largest, largest + 1, in_place);
        may_copy = true;
    }
    std::string left;
    for (const auto& s : steps)
        if (!s->kept.empty() && ::unlinkat(s->target->dir(), s->kept.c_str(), 0) != 0)
            left += (left.empty() ? "" : "; ") + s->target->shown(s->kept);
    if (!left.empty())
        throw OutputError("The files were written, but the earlier text they replaced could not be removed from " +
                          left);
}

}  // namespace varnok
