#include "core/outfile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/errors.hpp"

namespace varnok {

namespace fs = std::filesystem;

namespace {

// Is the path's folder in /proc? Its links (/dev/stdout, /dev/fd/N lead
// there) name open descriptors, not files to replace.
bool in_proc(const fs::path& p) {
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(fs::absolute(p, ec).parent_path(), ec);
    auto first = dir.begin();
    return !ec && first != dir.end() && ++first != dir.end() && *first == "proc";
}

// Where an output path leads: its symbolic links followed to the file they
// name (which need not exist yet), and whether that is written directly
// because it is no regular file.
struct Target {
    fs::path path;
    bool direct = false;
};

Target resolve(const std::string& path) {
    Target t{fs::path(path)};
    std::error_code ec;
    for (int hops = 0; hops < 40; ++hops) {
        if (in_proc(t.path)) return {fs::path(path), true};
        if (!fs::is_symlink(fs::symlink_status(t.path, ec))) break;
        const fs::path link = fs::read_symlink(t.path, ec);
        if (ec) break;
        t.path = link.is_absolute() ? link : t.path.parent_path() / link;
    }
    struct stat sb;
    t.direct = ::stat(t.path.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode);
    return t;
}

// The mode a file created by open() gets.
mode_t created_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutFile::OutFile(const std::string& path) : path_(path) {
    const Target t = resolve(path);
    const fs::path& target = t.path;
    target_ = target.string();
    const OutputError cannot_create("Unable to create file " + path);
    if (t.direct) {
        f_.open(target_, std::ios::out | std::ios::trunc);
        if (!f_) throw cannot_create;
        return;
    }
    struct stat sb;
    mode_t mode = created_mode();
    if (::stat(target_.c_str(), &sb) == 0) {
        // A file the user may not write is not replaced; one that is keeps its mode.
        if (::access(target_.c_str(), W_OK) != 0) throw cannot_create;
        mode = sb.st_mode & 07777;
    } else if (errno != ENOENT) {
        throw cannot_create;
    }
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw cannot_create;
    temp_ = name.data();
    const bool moded = ::fchmod(fd, mode) == 0;
    ::close(fd);
    if (moded) f_.open(temp_, std::ios::out | std::ios::trunc);
    if (!moded || !f_) {
        ::unlink(temp_.c_str());
        throw cannot_create;
    }
}

OutFile::~OutFile() {
    if (f_.is_open()) f_.close();
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void OutFile::finish() {
    if (finished_) {
        if (failed_) throw OutputError("Unable to write file " + path_);
        return;
    }
    finished_ = true;
    f_.flush();
    const bool good = static_cast<bool>(f_);
    f_.close();
    if (!good || f_.fail()) {
        failed_ = true;
        throw OutputError("Unable to write file " + path_);
    }
}

void OutFile::commit() {
    finish();
    if (committed_) return;
    if (!temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) {
        failed_ = true;
        throw OutputError("Unable to write file " + path_);
    }
    committed_ = true;
}

void OutFile::close() { commit(); }

bool same_output_file(const std::string& a, const std::string& b) {
    const Target ta = resolve(a), tb = resolve(b);
    if (ta.direct || tb.direct) return false;
    auto resolved = [](const fs::path& p) {
        std::error_code ec;
        const fs::path abs = fs::absolute(p, ec).lexically_normal();
        fs::path r = fs::weakly_canonical(abs, ec);
        return ec ? abs : r;
    };
    return resolved(ta.path) == resolved(tb.path);
}

}  // namespace varnok
