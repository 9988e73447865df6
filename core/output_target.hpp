// Where an output path leads: the file that opening the path would open, found
// as the kernel finds it (each folder's links followed before a ".." after it),
// with the links of the file itself followed too. The folder is held open, so
// nothing needs its absolute path to fit PATH_MAX.
#pragma once
#include <string>

namespace varnok {

class OutputTarget {
public:
    OutputTarget() = default;
    ~OutputTarget();
    OutputTarget(OutputTarget&& o) noexcept;
    OutputTarget& operator=(OutputTarget&& o) noexcept;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    // The folder of the file, open (O_PATH); -1 when written directly.
    int dir = -1;
    // The name of the file in that folder.
    std::string name;
    // Written directly, through the path as given: an existing file that is
    // no regular file (/dev/null, a FIFO, a folder), a name in /proc
    // (/dev/stdout, /dev/fd/N name open descriptors), or a path whose folder
    // cannot be found.
    bool direct() const { return dir < 0; }
    // The file as a path for messages, from the folder the kernel found.
    std::string shown(const std::string& in_folder_name) const;
};

OutputTarget output_target(const std::string& path);

// A folder as the kernel finds it, absolute, with its links, "." and ".."
// resolved; empty when it is not there.
std::string real_folder(const std::string& dir);

// Do two output paths name one file? An existing file is the same file under
// any of its names (links, hard links, "." and ".."); one not there yet is
// known by its folder and name. Targets written directly never count as one
// file.
bool same_output_file(const std::string& a, const std::string& b);

}  // namespace varnok
