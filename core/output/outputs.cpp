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
    FolderNotWritable,    // the user may write the file, not its folder
    MetadataNotTaken,     // a new file cannot take its owner, group, ACL or attributes
};

// errno of a failed step, kept for its message.
struct Failure {
    int err;
};

[[noreturn]] void fail() { throw Failure{errno}; }

// A hidden name ".name.XXXXXX" beside name, within NAME_MAX; a long name is
// cut at a character boundary (UTF-8).
std::string hidden_name(const std::string& name) {
    std::size_t cut = std::min<std::size_t>(name.size(), NAME_MAX - 8);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char r[6];
    if (::getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
        static unsigned long n = 0;
        unsigned long v = static_cast<unsigned long>(::getpid()) * 2654435761UL + ++n * 40503UL;
        for (unsigned char& c : r) c = static_cast<unsigned char>(v >>= 5);
    }
    std::string s = "." + name.substr(0, cut) + ".";
    for (unsigned char c : r) s += chars[c % 62];
    return s;
}

// Writes text[from, end) at offset at, or, with at -1, where the file stands
// (a FIFO, a device). Throws Failure.
void write_all(int fd, const std::string& text, off_t at = 0, std::size_t from = 0) {
    for (std::size_t done = from; done < text.size();) {
        const char* p = text.data() + done;
        const std::size_t n_left = text.size() - done;
        const ssize_t n = at < 0 ? ::write(fd, p, n_left) : ::pwrite(fd, p, n_left, at + static_cast<off_t>(done - from));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail();
        done += static_cast<std::size_t>(n);
    }
}

// The whole text of an open file; false when it cannot be read.
bool read_all(int fd, std::string& text) {
    text.clear();
    char buf[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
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

// A hidden file beside the target holding text, with the metadata of the
// earlier file old when there is one (else as open() makes a new file: the
// umask or the folder's default ACL). Its name is left in name.
void make_hidden(const Target& t, const std::string& text, int old, std::string& name, bool& made) {
    made = false;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        name = hidden_name(t.name());
        fd = ::openat(t.dir(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old >= 0 ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        name.clear();
        fail();
    }
    made = true;
    try {
        if (old >= 0) take_metadata(fd, old);
        write_all(fd, text);
        if (::close(fd) != 0) {
            fd = -1;
            fail();
        }
    } catch (const Failure&) {
        if (fd >= 0) ::close(fd);
        ::unlinkat(t.dir(), name.c_str(), 0);
        name.clear();
        throw;
    }
}

// Rewrites the open file to hold text. Room is taken first: the part beyond
// the earlier length is written before anything else, and a failure there
// cuts the file back, unchanged. changed: something of it was overwritten.
void rewrite(int fd, const std::string& text, bool& changed) {
    changed = false;
    struct stat sb;
    if (::fstat(fd, &sb) != 0) fail();
    const auto old_size = static_cast<std::size_t>(sb.st_size);
    if (text.size() > old_size) {
        try {
            write_all(fd, text, static_cast<off_t>(old_size), old_size);
        } catch (const Failure&) {
            if (::ftruncate(fd, sb.st_size) != 0) changed = true;
            throw;
        }
    }
    changed = true;
    write_all(fd, text.substr(0, std::min(old_size, text.size())));
    if (text.size() < old_size && ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) fail();
}

// One file of a commit.
struct Step {
    const Target* target;
    const std::string* text;
    Route route = Route::New;
    int fd = -1;            // Replace: the earlier file (read); InPlace: the file (read-write when it may be read)
    std::string temp;       // New, Replace: the temporary, until placed
    bool temp_made = false; // a failure came after the temporary was made
    std::string kept;       // Replace, once placed: the earlier file under a hidden name
    bool old_known = false; // InPlace: old_text holds its earlier text
    std::string old_text;
    bool placed = false;

    Step(const Target* t, const std::string* x) : target(t), text(x) {}
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    ~Step() {
        if (fd >= 0) ::close(fd);
    }
    const std::string& path() const { return target->path(); }
};

// Rewrites the file in place, for the reason given.
void go_in_place(Step& s, InPlaceReason) {
    if (s.fd >= 0) ::close(s.fd);
    s.route = Route::InPlace;
    const Target& t = *s.target;
    s.fd = ::openat(t.dir(), t.name().c_str(), O_RDWR | O_CLOEXEC);
    if (s.fd < 0 && errno == EACCES) s.fd = ::openat(t.dir(), t.name().c_str(), O_WRONLY | O_CLOEXEC);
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
        make_hidden(t, *s.text, -1, s.temp, s.temp_made);
        return;
    }
    if (!S_ISREG(sb.st_mode)) throw Failure{S_ISDIR(sb.st_mode) ? EISDIR : EINVAL};   // it changed since add()
    if (sb.st_nlink > 1) return go_in_place(s, InPlaceReason::HardLinks);
    if (is_mount_point(t.dir(), t.name(), sb)) return go_in_place(s, InPlaceReason::MountPoint);
    s.fd = ::openat(t.dir(), t.name().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (s.fd < 0) {
        if (errno == EACCES) return go_in_place(s, InPlaceReason::MetadataNotTaken);
        fail();
    }
    if (::faccessat(t.dir(), ".", W_OK, 0) != 0 && errno == EACCES)
        return go_in_place(s, InPlaceReason::FolderNotWritable);
    try {
        make_hidden(t, *s.text, s.fd, s.temp, s.temp_made);
    } catch (const Failure& f) {
        if (!s.temp_made || !not_allowed(f.err)) throw;
        return go_in_place(s, InPlaceReason::MetadataNotTaken);
    }
    s.route = Route::Replace;
}

// Puts a prepared file in place. Unless it is the last, an earlier file is
// kept under a hidden name until the others are in place: the two are
// exchanged, or, where the file system cannot exchange, a hidden copy of it
// is made first, so that its own name holds a whole file at every moment.
void place(Step& s, bool last) {
    const Target& t = *s.target;
    const int dir = t.dir();
    const char* name = t.name().c_str();
    if (s.route == Route::InPlace) {
        bool changed = false;
        try {
            rewrite(s.fd, *s.text, changed);
        } catch (const Failure&) {
            s.placed = changed;   // to be put back
            throw;
        }
    } else if (s.route == Route::New || last) {
        if (::renameat(dir, s.temp.c_str(), dir, name) != 0) fail();
        s.temp.clear();
    } else if (::renameat2(dir, s.temp.c_str(), dir, name, RENAME_EXCHANGE) == 0) {
        s.kept = std::move(s.temp);
        s.temp.clear();
    } else {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) fail();
        std::string old;
        if (!read_all(s.fd, old)) fail();
        bool made = false;
        make_hidden(t, old, s.fd, s.kept, made);
        if (::renameat(dir, s.temp.c_str(), dir, name) != 0) {
            const int err = errno;
            ::unlinkat(dir, s.kept.c_str(), 0);
            s.kept.clear();
            throw Failure{err};
        }
        s.temp.clear();
    }
    s.placed = true;
}

// Puts back a placed file; an empty text when it was, or what is left.
std::string put_back(Step& s) {
    const Target& t = *s.target;
    const char* name = t.name().c_str();
    switch (s.route) {
    case Route::New:
        if (::unlinkat(t.dir(), name, 0) == 0) return "";
        return s.path() + " could not be removed again";
    case Route::Replace:
        if (s.kept.empty() || ::renameat(t.dir(), s.kept.c_str(), t.dir(), name) == 0) return "";
        return s.path() + " holds the new text, its earlier text is kept in " + t.shown(s.kept);
    case Route::InPlace: {
        bool changed = false;
        try {
            if (s.old_known) {
                rewrite(s.fd, s.old_text, changed);
                return "";
            }
        } catch (const Failure&) {
        }
        return s.path() + " holds the new text, its earlier text could not be read back";
    }
    case Route::Direct:
        break;
    }
    return "";
}

void write_direct(const Target& t, const std::string& text) {
    const int fd = ::open(t.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw OutputError("Unable to create file " + t.path() + ": " + cause(errno));
    try {
        write_all(fd, text, -1);
    } catch (const Failure& f) {
        ::close(fd);
        throw OutputError("Unable to write file " + t.path() + ": " + cause(f.err));
    }
    if (::close(fd) != 0) throw OutputError("Unable to write file " + t.path() + ": " + cause(errno));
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
        if (f->target.direct())
            write_direct(f->target, f->text.str());
        else
            steps.push_back(std::make_unique<Step>(&f->target, &f->text.str()));
    }
    SignalsHeld held;
    // Puts back what was placed, latest first, and removes the temporaries.
    const auto stop = [&](const Step& failed, int err, const char* what) {
        std::string left;
        for (auto s = steps.rbegin(); s != steps.rend(); ++s) {
            const std::string l = (*s)->placed ? put_back(**s) : "";
            if (!l.empty()) left += "; " + l;
            if (!(*s)->temp.empty()) ::unlinkat((*s)->target->dir(), (*s)->temp.c_str(), 0);
        }
        throw OutputError(std::string("Unable to ") + what + " file " + failed.path() + ": " + cause(err) + left);
    };
    for (auto& s : steps) {
        try {
            prepare(*s);
        } catch (const Failure& f) {
            stop(*s, f.err, s->temp_made ? "write" : "create");
        }
    }
    // Files rewritten in place come last: nothing else can fail after them.
    std::stable_partition(steps.begin(), steps.end(), [](const auto& s) { return s->route != Route::InPlace; });
    for (std::size_t i = 0; i < steps.size(); ++i) {
        try {
            place(*steps[i], i + 1 == steps.size());
        } catch (const Failure& f) {
            stop(*steps[i], f.err, "write");
        }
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
