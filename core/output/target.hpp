// Where an output path leads: the file that opening the path would open. The
// path's folder is opened by the kernel; links of the file's own name are
// followed here, up to the kernel's 40, each from the folder it lies in. The
// folder is held open, so no absolute path needs to fit PATH_MAX, and no
// /proc is needed.
#pragma once
#include <string>

namespace varnok {

class Target {
public:
    // Throws OutputError "Unable to create file <path>: <cause>" when the path
    // cannot be resolved (a missing folder, a loop of links, a folder name).
    explicit Target(const std::string& path);
    ~Target();
    Target(Target&& o) noexcept;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    Target& operator=(Target&&) = delete;

    const std::string& path() const { return path_; }   // as given
    // An existing file that is no regular file (/dev/null, a FIFO), or a name
    // in /proc (/dev/stdout): opened through the path as given and written.
    bool direct() const { return dir_ < 0; }
    int dir() const { return dir_; }                     // the folder, open (O_PATH)
    const std::string& name() const { return name_; }   // the file's name in it
    // Another name in the folder, for messages: the folder as reached by the
    // path and its links, then name.
    std::string shown(const std::string& name) const;

private:
    std::string path_;
    int dir_ = -1;
    std::string name_;
    std::string folder_;   // the folder as a path, for messages ("" for ".")
};

// Do two output paths name one file? An existing file is the same file under
// any of its names (links, hard links, "." and ".."); one not there yet is
// known by its folder and name. Targets written directly never count as one
// file; a path that cannot be resolved is no file.
bool same_output_file(const std::string& a, const std::string& b);

// A folder as the kernel finds it, absolute, with its links, "." and ".."
// resolved; empty when it is not there.
std::string real_folder(const std::string& dir);

// The cause of a system error, as strerror gives it ("Permission denied").
std::string cause(int err);

}  // namespace varnok
