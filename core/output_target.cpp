#include "core/output_target.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace varnok {

namespace {

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool in_proc(const std::string& folder) { return folder == "/proc" || folder.rfind("/proc/", 0) == 0; }

// The text of a symbolic link; empty when it cannot be read.
std::string link_text(const std::string& link) {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

}  // namespace

std::string real_folder(const std::string& dir) {
    char* r = ::realpath(dir.c_str(), nullptr);
    if (!r) return {};
    std::string s(r);
    std::free(r);
    return s;
}

OutputTarget output_target(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        const std::filesystem::path fp(p);
        const std::string name = fp.filename().string();
        if (name.empty() || name == "." || name == "..") break;   // names a folder
        const std::string folder = real_folder(fp.has_parent_path() ? fp.parent_path().string() : ".");
        if (folder.empty() || in_proc(folder)) break;
        const std::string file = join(folder, name);
        struct stat sb;
        if (::lstat(file.c_str(), &sb) == 0 && S_ISLNK(sb.st_mode)) {
            // A relative link leads on from the folder it lies in.
            const std::string link = link_text(file);
            if (link.empty()) break;
            p = link[0] == '/' ? link : join(folder, link);
            continue;
        }
        OutputTarget t{file, folder, name, false};
        t.direct = ::stat(file.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode);
        return t;
    }
    return {path, "", "", true};
}

bool same_output_file(const std::string& a, const std::string& b) {
    const OutputTarget ta = output_target(a), tb = output_target(b);
    if (ta.direct || tb.direct) return false;
    auto same = [](const struct stat& x, const struct stat& y) { return x.st_dev == y.st_dev && x.st_ino == y.st_ino; };
    struct stat sa, sb;
    const bool ea = ::stat(ta.file.c_str(), &sa) == 0, eb = ::stat(tb.file.c_str(), &sb) == 0;
    if (ea || eb) return ea && eb && same(sa, sb);
    // Neither is there yet: one name in one folder.
    return ta.name == tb.name && ::stat(ta.folder.c_str(), &sa) == 0 && ::stat(tb.folder.c_str(), &sb) == 0 &&
           same(sa, sb);
}

}  // namespace varnok
