#include "core/output/target.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/errors.hpp"

namespace varnok {

namespace {

constexpr int kernel_link_limit = 40;

// The text of a symbolic link; false with errno set when it cannot be read.
bool link_text(int dir, const std::string& name, std::string& text) {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlinkat(dir, name.c_str(), buf.data(), buf.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) >= buf.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    text.assign(buf.data(), static_cast<std::size_t>(n));
    return true;
}

bool in_proc(int dir) {
    struct statfs fs;
    return ::fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// "a/b/c" -> "a/b" and "c"; "c" -> "" and "c"; "/c" -> "/" and "c".
void split(const std::string& p, std::string& folder, std::string& name) {
    const std::size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = p;
        return;
    }
    name = p.substr(slash + 1);
    folder = p.substr(0, slash);
    if (folder.empty()) folder = "/";
}

// folder joined with a link text found in it.
std::string joined(const std::string& folder, const std::string& rest) {
    if (rest.empty()) return folder;
    if (folder.empty() || (!rest.empty() && rest[0] == '/')) return rest;
    return folder == "/" ? "/" + rest : folder + "/" + rest;
}

}  // namespace

std::string cause(int err) { return std::strerror(err); }

Target::Target(const std::string& path) : path_(path) {
    std::string p = path;
    int base = AT_FDCWD;   // a relative link leads on from the folder it lies in
    std::string base_shown;
    const auto fail = [&](int err) {
        if (base >= 0) ::close(base);
        throw OutputError("Unable to create file " + path_ + ": " + cause(err));
    };
    if (path.empty()) fail(ENOENT);
    // The kernel counts the links of the folders and of the name together.
    const int whole = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (whole >= 0) ::close(whole);
    else if (errno == ELOOP) fail(ELOOP);
    for (int links = 0;; ++links) {
        std::string folder, name;
        split(p, folder, name);
        if (name.empty() || name == "." || name == "..") fail(EISDIR);
        // The kernel follows the links of the folder part itself.
        const int dir = ::openat(base, folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) fail(errno);
        if (base >= 0) ::close(base);
        base = dir;
        base_shown = joined(base_shown, folder);
        if (in_proc(dir)) break;   // /dev/stdout and the like
        struct stat sb;
        if (::fstatat(dir, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(sb.st_mode)) {
            if (!link_text(dir, name, p)) fail(errno);
            if (links == kernel_link_limit) fail(ELOOP);
            continue;
        }
        if (::fstatat(dir, name.c_str(), &sb, 0) == 0 && !S_ISREG(sb.st_mode)) {
            if (S_ISDIR(sb.st_mode)) fail(EISDIR);
            break;   // a device or a FIFO
        }
        dir_ = std::exchange(base, -1);
        name_ = name;
        folder_ = base_shown;
        return;
    }
    ::close(base);
}

Target::~Target() {
    if (dir_ >= 0) ::close(dir_);
}

Target::Target(Target&& o) noexcept
    : path_(std::move(o.path_)), dir_(std::exchange(o.dir_, -1)), name_(std::move(o.name_)),
      folder_(std::move(o.folder_)) {}

std::string Target::shown(const std::string& name) const { return joined(folder_, name); }

bool same_output_file(const std::string& a, const std::string& b) {
    try {
        const Target ta(a), tb(b);
        if (ta.direct() || tb.direct()) return false;
        auto same = [](const struct stat& x, const struct stat& y) {
            return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
        };
        struct stat sa, sb;
        const bool ea = ::fstatat(ta.dir(), ta.name().c_str(), &sa, 0) == 0;
        const bool eb = ::fstatat(tb.dir(), tb.name().c_str(), &sb, 0) == 0;
        if (ea || eb) return ea && eb && same(sa, sb);
        // Neither is there yet: one name in one folder.
        return ta.name() == tb.name() && ::fstat(ta.dir(), &sa) == 0 && ::fstat(tb.dir(), &sb) == 0 && same(sa, sb);
    } catch (const OutputError&) {
        return false;
    }
}

std::string real_folder(const std::string& dir) {
    char* r = ::realpath(dir.c_str(), nullptr);
    if (!r) return {};
    std::string s(r);
    std::free(r);
    return s;
}

}  // namespace varnok
