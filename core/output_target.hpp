// Where an output path leads: the file that opening the path would open, found
// as the kernel finds it (each folder's links followed before a ".." after it),
// with the links of the file itself followed too.
#pragma once
#include <string>

namespace varnok {

struct OutputTarget {
    std::string file;     // absolute; the path as given when written directly
    std::string folder;   // the folder of file, resolved; empty when written directly
    std::string name;     // the name of file in its folder
    // Written directly: an existing file that is no regular file (/dev/null,
    // a FIFO, a folder), a name in /proc (/dev/stdout, /dev/fd/N name open
    // descriptors), or a path whose folder cannot be found.
    bool direct = false;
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
