#include "core/outfile.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <set>
#include <vector>

#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/temp_cleanup.hpp"

namespace varnok {

namespace {

// Text written to an open file descriptor.
class FdBuf : public std::streambuf {
public:
    explicit FdBuf(int fd) : fd_(fd), buf_(1 << 16) { setp(buf_.data(), buf_.data() + buf_.size()); }
    bool failed() const { return failed_; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        const char* p = pbase();
        while (!failed_ && p < pptr()) {
            const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
            if (n > 0)
                p += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                failed_ = true;
        }
        setp(buf_.data(), buf_.data() + buf_.size());
        return !failed_;
    }

    int fd_;
    std::vector<char> buf_;
    bool failed_ = false;
};

// Text kept in memory until the file it is for is rewritten.
class MemBuf : public std::streambuf {
public:
    const std::string& text() const { return text_; }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string text_;
};

// A hidden name ".name.XXXXXX" beside name, its random part left to fill;
// a long name is cut so that the whole stays within NAME_MAX.
std::string hidden_stem(const std::string& name) {
    constexpr std::size_t room = NAME_MAX - 8;
    return "." + name.substr(0, std::min(name.size(), room)) + ".";
}

std::string random_part() {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char r[6];
    if (::getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
        static unsigned long n = 0;
        unsigned long v = static_cast<unsigned long>(::getpid()) * 2654435761UL + ++n * 40503UL;
        for (unsigned char& c : r) c = static_cast<unsigned char>(v >>= 5);
    }
    std::string s;
    for (unsigned char c : r) s += chars[c % 62];
    return s;
}

// Calls make(name) with fresh hidden names beside target until one is free;
// false with errno set when make fails otherwise.
template <class Make>
bool with_hidden_name(const std::string& target, std::string& made, const Make& make) {
    for (int tries = 0; tries < 100; ++tries) {
        made = hidden_stem(target) + random_part();
        if (make(made)) return true;
        if (errno != EEXIST) break;
    }
    made.clear();
    return false;
}

// A file mounted over its name (a bind mount) cannot be renamed over. The
// kernel's mount-root flag decides where it is reported; elsewhere a device
// other than the folder's (an overlay gives its files their layer's device
// while it reports the flag).
bool is_mount_point(int dir, const std::string& name, const struct stat& sb) {
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx sx;
    if (::statx(dir, name.c_str(), 0, 0, &sx) == 0 && (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    struct stat fsb;
    return ::fstat(dir, &fsb) == 0 && fsb.st_dev != sb.st_dev;
}

// The names of the extended attributes in a list as listxattr gives it.
std::set<std::string> attribute_names(const std::vector<char>& list) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < list.size();) {
        const std::string n(list.data() + i);
        names.insert(n);
        i += n.size() + 1;
    }
    return names;
}

// list(buf, size) as listxattr: false when it fails (no support is an empty list).
template <class List>
bool list_attributes(const List& list, std::vector<char>& out) {
    for (;;) {
        const ssize_t n = list(nullptr, 0);
        if (n < 0) {
            out.clear();
            return errno == ENOTSUP;
        }
        out.resize(static_cast<std::size_t>(n));
        if (n == 0) return true;
        const ssize_t m = list(out.data(), out.size());
        if (m >= 0) {
            out.resize(static_cast<std::size_t>(m));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// Gives the open temporary the extended attributes of the file at path (its
// ACL among them) and no others; false when one cannot be given.
bool copy_attributes(const std::string& path, int fd) {
    std::vector<char> from, to;
    if (!list_attributes([&](char* b, std::size_t n) { return ::listxattr(path.c_str(), b, n); }, from) ||
        !list_attributes([&](char* b, std::size_t n) { return ::flistxattr(fd, b, n); }, to))
        return false;
    const std::set<std::string> keep = attribute_names(from);
    for (const std::string& n : attribute_names(to))
        if (!keep.count(n) && ::fremovexattr(fd, n.c_str()) != 0) return false;
    std::vector<char> value;
    for (const std::string& n : keep) {
        ssize_t size = ::getxattr(path.c_str(), n.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        size = ::getxattr(path.c_str(), n.c_str(), value.data(), value.size());
        if (size < 0 || ::fsetxattr(fd, n.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) return false;
    }
    return true;
}

// Gives the temporary what the file it replaces has: owner, group, extended
// attributes and mode; false, with errno set, when it cannot have them all.
bool take_over(int fd, const std::string& path, const struct stat& old) {
    struct stat sb;
    if (::fstat(fd, &sb) != 0) return false;
    if ((sb.st_uid != old.st_uid || sb.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return copy_attributes(path, fd) && ::fchmod(fd, old.st_mode & 07777) == 0;
}

// The whole text of the file in dir; false when it cannot be read.
bool read_all(int dir, const std::string& name, std::string& text) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buf[1 << 16];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return n == 0;
}

// Rewrites the open file to hold text, after reserving its room: a failure
// before anything is written leaves it as it was (changed false).
bool rewrite(int fd, const std::string& text, bool& changed) {
    changed = false;
    struct stat sb;
    if (::fstat(fd, &sb) != 0) return false;
    const off_t size = static_cast<off_t>(text.size());
    if (size > sb.st_size) {
        const int err = ::posix_fallocate(fd, 0, size);
        if (err != 0) {
            // A reservation cut short may have grown the file.
            struct stat now;
            if (::fstat(fd, &now) != 0 || (now.st_size != sb.st_size && ::ftruncate(fd, sb.st_size) != 0))
                changed = true;
            errno = err;
            return false;
        }
    }
    changed = true;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return ::ftruncate(fd, size) == 0;
}

// One file put in place by commit_together, with what undoes it.
struct Placed {
    OutFile* file = nullptr;
    std::string path;        // as given, for messages
    const OutputTarget* target = nullptr;
    int fd = -1;             // rewritten in place: the file
    bool created = false;    // there was no file before
    std::string kept;        // the earlier file under a hidden name in the folder
    bool rewritten = false;  // rewritten in place, earlier text in old_text
    bool old_known = false;
    std::string old_text;
};

std::string left_changed(const Placed& p) {
    if (p.rewritten) return p.path + " holds the new text, its earlier text could not be read back";
    if (p.created) return p.path + " could not be removed again";
    return p.path + " holds the new text, its earlier text is kept in " + p.target->shown(p.kept);
}

// Undoes what was placed, latest first; returns the files left changed.
std::string put_back(std::vector<Placed>& placed) {
    std::string left;
    for (auto p = placed.rbegin(); p != placed.rend(); ++p) {
        const int dir = p->target->dir;
        bool ok;
        if (p->rewritten) {
            bool changed = false;
            ok = p->old_known && rewrite(p->fd, p->old_text, changed);
        } else if (p->created) {
            ok = ::unlinkat(dir, p->target->name.c_str(), 0) == 0;
        } else {
            ok = ::renameat(dir, p->kept.c_str(), dir, p->target->name.c_str()) == 0;
        }
        if (!ok) left += "; " + left_changed(*p);
    }
    return left;
}

// Renames the finished temporary over the target. Unless it is the last
// file, the earlier file is kept until the others are in place: the two are
// exchanged; or a second name keeps it while the new one is renamed over it,
// so that its own name holds a whole file at every moment; or, where neither
// works, it is moved aside first. A target not there yet is noted as created.
bool place_replacement(const std::string& temp, bool last, Placed& p, std::string& more) {
    const int dir = p.target->dir;
    const std::string& target = p.target->name;
    const char* name = target.c_str();
    if (last) return ::renameat(dir, temp.c_str(), dir, name) == 0;
    struct stat sb;
    if (::fstatat(dir, name, &sb, AT_SYMLINK_NOFOLLOW) != 0) {
        p.created = true;
        return errno == ENOENT && ::renameat(dir, temp.c_str(), dir, name) == 0;
    }
    if (!S_ISREG(sb.st_mode)) return false;
    if (::renameat2(dir, temp.c_str(), dir, name, RENAME_EXCHANGE) == 0) {
        p.kept = temp;
        return true;
    }
    if (with_hidden_name(target, p.kept, [&](const std::string& n) { return ::linkat(dir, name, dir, n.c_str(), 0) == 0; })) {
        if (::renameat(dir, temp.c_str(), dir, name) == 0) return true;
        ::unlinkat(dir, p.kept.c_str(), 0);
        return false;
    }
    // The hidden name is taken by an empty file first, which the move replaces.
    if (!with_hidden_name(target, p.kept, [&](const std::string& n) {
            const int fd = ::openat(dir, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return fd >= 0 && ::close(fd) == 0;
        }))
        return false;
    if (::renameat(dir, name, dir, p.kept.c_str()) != 0) {
        ::unlinkat(dir, p.kept.c_str(), 0);
        return false;
    }
    if (::renameat(dir, temp.c_str(), dir, name) == 0) return true;
    if (::renameat(dir, p.kept.c_str(), dir, name) != 0)
        more = "; " + p.path + " could not be put back: its earlier text is kept in " + p.target->shown(p.kept);
    return false;
}

// Rewrites the file in place with text, keeping its earlier text to put back
// if this or a later step fails.
bool place_in_place(const std::string& text, Placed& p, std::string& more) {
    p.rewritten = true;
    p.old_known = read_all(p.target->dir, p.target->name, p.old_text);
    bool changed = false;
    if (rewrite(p.fd, text, changed)) return true;
    bool again = false;
    if (changed && (!p.old_known || !rewrite(p.fd, p.old_text, again)))
        more = "; " + p.path + " is left part written, its earlier text could not be put back";
    return false;
}

}  // namespace

OutFile::OutFile(const std::string& path) : path_(path), target_(output_target(path)), os_(nullptr) {
    mark_output_file(os_, path_);
    if (target_.direct()) {
        open_direct();
        return;
    }
    const int dir = target_.dir;
    const char* name = target_.name.c_str();
    struct stat sb;
    const bool exists = ::fstatat(dir, name, &sb, 0) == 0;
    if (!exists && errno != ENOENT) throw OutputError("Unable to create file " + path_);
    if (exists) {
        // A file the user may not write is not replaced behind his back.
        if (::faccessat(dir, name, W_OK, 0) != 0) throw OutputError("Unable to create file " + path_);
        if (sb.st_nlink > 1 || is_mount_point(dir, target_.name, sb)) {
            open_in_place();
            return;
        }
    }
    int err = 0;
    {
        // A new file is made as open() makes it (the umask or the folder's
        // default ACL); one that replaces a file takes that file's.
        SignalsHeld held;
        with_hidden_name(target_.name, temp_, [&](const std::string& n) {
            fd_ = ::openat(dir, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
            err = errno;
            return fd_ >= 0;
        });
        if (fd_ >= 0) slot_ = register_temporary(dir, temp_.c_str());
    }
    if (fd_ < 0) {
        // A folder the user may not write still lets him write its files.
        if (exists && (err == EACCES || err == EPERM)) {
            open_in_place();
            return;
        }
        throw OutputError("Unable to create file " + path_);
    }
    if (exists && !take_over(fd_, "/proc/self/fd/" + std::to_string(dir) + "/" + target_.name, sb)) {
        // Not allowed or not supported: only the file itself keeps them. No
        // room for them (a full disk, a quota) is an error.
        const int why = errno;
        drop_temp();
        if (why != EPERM && why != EACCES && why != ENOTSUP && why != EINVAL)
            throw OutputError("Unable to create file " + path_);
        open_in_place();
        return;
    }
    route_ = Route::Replace;
    buf_ = std::make_unique<FdBuf>(fd_);
    os_.rdbuf(buf_.get());
}

void OutFile::open_direct() {
    route_ = Route::Direct;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw OutputError("Unable to create file " + path_);
    buf_ = std::make_unique<FdBuf>(fd_);
    os_.rdbuf(buf_.get());
}

void OutFile::open_in_place() {
    route_ = Route::InPlace;
    fd_ = ::openat(target_.dir, target_.name.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw OutputError("Unable to create file " + path_);
    buf_ = std::make_unique<MemBuf>();
    os_.rdbuf(buf_.get());
}

void OutFile::drop_temp() {
    SignalsHeld held;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlinkat(target_.dir, temp_.c_str(), 0);
    forget_temporary(slot_);
    slot_ = -1;
    temp_.clear();
}

OutFile::~OutFile() {
    os_.rdbuf(nullptr);
    if (!temp_.empty()) drop_temp();
    if (fd_ >= 0) ::close(fd_);
}

const std::string& OutFile::in_place_text() const { return static_cast<const MemBuf*>(buf_.get())->text(); }

void OutFile::fail_commit(const std::string& more) {
    failed_ = true;
    throw OutputError("Unable to write file " + path_ + more);
}

void OutFile::finish() {
    if (finished_) {
        if (failed_) fail_commit();
        return;
    }
    finished_ = true;
    os_.flush();
    bool good = static_cast<bool>(os_);
    if (route_ != Route::InPlace) {
        good = good && !static_cast<FdBuf*>(buf_.get())->failed();
        if (::close(fd_) != 0) good = false;
        fd_ = -1;
    }
    if (!good) fail_commit();
}

void OutFile::commit() { commit_together({this}); }

void OutFile::close() { commit(); }

void commit_together(std::initializer_list<OutFile*> given) {
    using Route = OutFile::Route;
    std::vector<OutFile*> files;
    for (OutFile* f : given)
        if (f) files.push_back(f);
    for (OutFile* f : files) f->finish();
    // Files rewritten in place come last: nothing else can fail after them.
    std::vector<OutFile*> order;
    for (Route r : {Route::Replace, Route::InPlace})
        for (OutFile* f : files)
            if (!f->committed_ && f->route_ == r) order.push_back(f);
    for (OutFile* f : files)
        if (f->route_ == Route::Direct) f->committed_ = true;

    std::vector<Placed> placed;
    SignalsHeld held;   // no signal between the renames
    for (std::size_t i = 0; i < order.size(); ++i) {
        OutFile* f = order[i];
        Placed p;
        p.file = f;
        p.path = f->path_;
        p.target = &f->target_;
        std::string more;
        bool ok;
        if (f->route_ == Route::Replace) {
            ok = place_replacement(f->temp_, i + 1 == order.size(), p, more);
            if (ok) {
                forget_temporary(f->slot_);
                f->slot_ = -1;
                f->temp_.clear();
            }
        } else {
            p.fd = f->fd_;
            ok = place_in_place(f->in_place_text(), p, more);
        }
        if (!ok) {
            more = put_back(placed) + more;
            for (const Placed& q : placed) {
                q.file->committed_ = false;
                q.file->failed_ = true;
            }
            f->fail_commit(more);
        }
        f->committed_ = true;
        placed.push_back(std::move(p));
    }
    std::string left;
    for (const Placed& p : placed)
        if (!p.kept.empty() && ::unlinkat(p.target->dir, p.kept.c_str(), 0) != 0)
            left += (left.empty() ? "" : "; ") + p.target->shown(p.kept);
    for (OutFile* f : files)
        if (f->route_ == Route::InPlace && f->fd_ >= 0) {
            ::close(f->fd_);
            f->fd_ = -1;
        }
    if (!left.empty())
        throw OutputError("The files were written, but the earlier text they replaced could not be removed from " +
                          left);
}

}  // namespace varnok
