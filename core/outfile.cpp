#include "core/outfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/temp_cleanup.hpp"

namespace varnok {

namespace {

// The mode a file created by open() gets.
mode_t created_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A file mounted over its name (a bind mount) cannot be renamed over.
bool is_mount_point(const std::string& file, const struct stat& sb, const std::string& folder) {
    struct stat fsb;
    if (::stat(folder.c_str(), &fsb) == 0 && fsb.st_dev != sb.st_dev) return true;
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx sx;
    if (::statx(AT_FDCWD, file.c_str(), 0, 0, &sx) == 0 && (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    return false;
}

// Gives the open file the owner and group of the file it replaces; false
// when they cannot be given.
bool take_owner(int fd, const struct stat& old) {
    struct stat sb;
    if (::fstat(fd, &sb) != 0) return false;
    return (sb.st_uid == old.st_uid && sb.st_gid == old.st_gid) || ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

// Makes an empty hidden file ".name.XXXXXX" beside the target; returns its
// name and the open descriptor in fd (-1 when none could be made).
std::string make_temp(const OutputTarget& t, int& fd) {
    const std::string tmpl = (t.folder == "/" ? "/." : t.folder + "/.") + t.name + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    fd = ::mkstemp(name.data());
    return fd < 0 ? std::string() : std::string(name.data());
}

}  // namespace

OutFile::OutFile(const std::string& path) : path_(path), target_(output_target(path)) {
    mark_output_file(f_, path_);
    const std::string& file = target_.file;
    if (target_.direct) {
        write_directly(file);
        return;
    }
    struct stat sb;
    const bool exists = ::stat(file.c_str(), &sb) == 0;
    if (!exists && errno != ENOENT) throw OutputError("Unable to create file " + path_);
    if (exists) {
        // A file the user may not write is not replaced behind his back.
        if (::access(file.c_str(), W_OK) != 0) throw OutputError("Unable to create file " + path_);
        // Renaming over it would part it from its other names, or fail.
        if (sb.st_nlink > 1 || is_mount_point(file, sb, target_.folder)) {
            write_directly(file);
            return;
        }
    }
    int fd = -1;
    {
        SignalsHeld held;
        temp_ = make_temp(target_, fd);
        if (fd >= 0) slot_ = register_temporary(temp_.c_str());
    }
    if (fd < 0) {
        // A folder the user may not write still lets him write its files.
        if (!exists) throw OutputError("Unable to create file " + path_);
        write_directly(file);
        return;
    }
    // A replaced file keeps its owner, group and mode; a new one gets the mode
    // open() would give it.
    const mode_t mode = exists ? sb.st_mode & 07777 : created_mode();
    const bool ready = (!exists || take_owner(fd, sb)) && ::fchmod(fd, mode) == 0;
    ::close(fd);
    if (ready) f_.open(temp_, std::ios::out | std::ios::trunc);
    if (ready && f_) return;
    drop_temp();
    if (!exists) throw OutputError("Unable to create file " + path_);
    write_directly(file);
}

void OutFile::write_directly(const std::string& file) {
    f_.open(file, std::ios::out | std::ios::trunc);
    if (!f_) throw OutputError("Unable to create file " + path_);
}

void OutFile::drop_temp() {
    SignalsHeld held;
    ::unlink(temp_.c_str());
    forget_temporary(slot_);
    slot_ = -1;
    temp_.clear();
}

OutFile::~OutFile() {
    if (f_.is_open()) f_.close();
    if (!temp_.empty()) drop_temp();
}

void OutFile::fail_commit() {
    failed_ = true;
    throw OutputError("Unable to write file " + path_);
}

void OutFile::finish() {
    if (finished_) {
        if (failed_) fail_commit();
        return;
    }
    finished_ = true;
    f_.flush();
    const bool good = static_cast<bool>(f_);
    f_.close();
    if (!good || f_.fail()) fail_commit();
}

void OutFile::commit() {
    finish();
    if (committed_) return;
    if (!temp_.empty()) {
        SignalsHeld held;
        if (std::rename(temp_.c_str(), target_.file.c_str()) != 0) fail_commit();
        forget_temporary(slot_);
        slot_ = -1;
        temp_.clear();
    }
    committed_ = true;
}

void OutFile::close() { commit(); }

namespace {

// A file put in place whose earlier file is kept until the others are in
// place too.
struct Placed {
    OutFile* file;
    std::string target;
    std::string kept;   // the earlier file under a hidden name; empty when there was none
};

// Renames temp over target, keeping the earlier target: exchanged with the
// temporary where the file system can, otherwise moved aside first.
bool place_keeping(const std::string& temp, const OutputTarget& t, std::string& kept) {
    const char* target = t.file.c_str();
    struct stat sb;
    if (::lstat(target, &sb) != 0) {
        kept.clear();
        return errno == ENOENT && std::rename(temp.c_str(), target) == 0;
    }
    if (!S_ISREG(sb.st_mode)) return false;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
        kept = temp;
        return true;
    }
    int fd = -1;
    kept = make_temp(t, fd);
    if (fd < 0) return false;
    ::close(fd);
    if (std::rename(target, kept.c_str()) != 0) {
        ::unlink(kept.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), target) == 0) return true;
    std::rename(kept.c_str(), target);
    return false;
}

// Puts back what the placed files replaced, latest first.
void put_back(std::vector<Placed>& placed) {
    for (auto p = placed.rbegin(); p != placed.rend(); ++p) {
        if (p->kept.empty())
            ::unlink(p->target.c_str());
        else
            std::rename(p->kept.c_str(), p->target.c_str());
    }
}

}  // namespace

void commit_together(std::initializer_list<OutFile*> files) {
    for (OutFile* f : files) f->finish();
    std::vector<Placed> placed;
    SignalsHeld held;   // no signal between the renames
    std::size_t left = files.size();
    for (OutFile* f : files) {
        --left;
        if (f->committed_) continue;
        if (!f->temp_.empty()) {
            std::string kept;
            const bool ok = left == 0 ? std::rename(f->temp_.c_str(), f->target_.file.c_str()) == 0
                                      : place_keeping(f->temp_, f->target_, kept);
            if (!ok) {
                put_back(placed);
                for (const Placed& p : placed) {
                    p.file->committed_ = false;
                    p.file->failed_ = true;
                }
                f->fail_commit();
            }
            placed.push_back({f, f->target_.file, kept});
            forget_temporary(f->slot_);
            f->slot_ = -1;
            f->temp_.clear();
        }
        f->committed_ = true;
    }
    for (const Placed& p : placed)
        if (!p.kept.empty()) ::unlink(p.kept.c_str());
}

}  // namespace varnok
