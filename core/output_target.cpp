/*
 * Resolves an output path, one link at a time, to an open folder and a file name in it, and
 * compares two such results by device and inode. output_target works on the path's last name: each
 * hop opens the parent folder with O_PATH, reads the name's link text if it is a symbolic link and
 * starts again from that folder, and stops at a regular file or a name not there yet. OutputTarget
 * owns the folder descriptor and closes it when destroyed or moved over. A moved-from target holds
 * -1 and so counts as direct.
 */
#include "core/output_target.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace varnok {

namespace {

// The text of a symbolic link; empty when it cannot be read.
std::string link_text(int dir, const std::string& name) {
    // One byte beyond PATH_MAX tells a cut text from one that fits: n equal to the buffer size
    // means it was cut, and then nothing is returned.
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlinkat(dir, name.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

bool in_proc(int dir) {
    struct statfs fs;
    return ::fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

OutputTarget::~OutputTarget() {
    if (dir >= 0) ::close(dir);
}

OutputTarget::OutputTarget(OutputTarget&& o) noexcept : dir(std::exchange(o.dir, -1)), name(std::move(o.name)) {}

OutputTarget& OutputTarget::operator=(OutputTarget&& o) noexcept {
    if (this != &o) {
        if (dir >= 0) ::close(dir);
        dir = std::exchange(o.dir, -1);
        name = std::move(o.name);
    }
    return *this;
}

std::string OutputTarget::shown(const std::string& in_folder_name) const {
    // The kernel's record of the open folder gives its path. When dir is -1 or that record cannot
    // be read or is not absolute, only the bare name is shown.
    const std::string folder = link_text(AT_FDCWD, "/proc/self/fd/" + std::to_string(dir));
    if (folder.empty() || folder[0] != '/') return in_folder_name;
    return (folder == "/" ? "/" : folder + "/") + in_folder_name;
}

std::string real_folder(const std::string& dir) {
    char* r = ::realpath(dir.c_str(), nullptr);
    if (!r) return {};
    std::string s(r);
    std::free(r);
    return s;
}

OutputTarget output_target(const std::string& path) {
    std::string p = path;
    int base = AT_FDCWD;   // a relative link leads on from the folder it lies in
    OutputTarget t;
    // After 40 hops, for example a loop a -> b -> a, the loop ends with t.dir still -1, so the
    // path is written directly.
    for (int hops = 0; hops < 40; ++hops) {
        const std::filesystem::path fp(p);
        const std::string name = fp.filename().string();
        if (name.empty() || name == "." || name == "..") break;   // names a folder
        const std::string parent = fp.has_parent_path() ? fp.parent_path().string() : ".";
        // An absolute link text ignores base. The old base is closed at once because the new
        // folder descriptor replaces it.
        const int dir = ::openat(base, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (base >= 0) ::close(base);
        base = AT_FDCWD;
        if (dir < 0) break;
        if (in_proc(dir)) {
            ::close(dir);
            break;
        }
        struct stat sb;
        // The link is read here rather than followed, so that its text is resolved on the next hop
        // from this same folder. That folder becomes base and is closed there.
        if (::fstatat(dir, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(sb.st_mode)) {
            p = link_text(dir, name);
            base = dir;
            if (p.empty()) break;
            continue;
        }
        // A name not there yet fails fstatat and is kept, as is a regular file. Any other existing
        // file is left to be written directly.
        if (::fstatat(dir, name.c_str(), &sb, 0) == 0 && !S_ISREG(sb.st_mode)) {
            ::close(dir);
            break;
        }
        t.dir = dir;
        t.name = name;
        return t;
    }
    // Every way out of the loop but the return leaves t empty. A folder still held for a link that
    // led nowhere is closed here.
    if (base >= 0) ::close(base);
    return t;
}

bool same_output_file(const std::string& a, const std::string& b) {
    const OutputTarget ta = output_target(a), tb = output_target(b);
    if (ta.direct() || tb.direct()) return false;
    auto same = [](const struct stat& x, const struct stat& y) { return x.st_dev == y.st_dev && x.st_ino == y.st_ino; };
    struct stat sa, sb;
    const bool ea = ::fstatat(ta.dir, ta.name.c_str(), &sa, 0) == 0;
    const bool eb = ::fstatat(tb.dir, tb.name.c_str(), &sb, 0) == 0;
    // If only one exists, they differ. If both exist, device and inode decide, so hard links and
    // ".." paths match.
    if (ea || eb) return ea && eb && same(sa, sb);
    // Neither is there yet: one name in one folder.
    return ta.name == tb.name && ::fstat(ta.dir, &sa) == 0 && ::fstat(tb.dir, &sb) == 0 && same(sa, sb);
}

}  // namespace varnok
