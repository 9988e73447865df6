// An output text file that appears whole or not at all.
//
// The text goes to a temporary file in the target's folder, which replaces the
// target only once it is complete and closed without error; a file dropped
// before that, or one being written when SIGINT, SIGTERM, SIGHUP or SIGXFSZ
// ends the program, is removed and the target stays as it was. The target is
// the file that opening the path would open: symbolic links are followed (the
// link stays, its file is replaced). A replaced file keeps its mode, owner and
// group.
//
// The file is written directly, as opening it would, where replacing it could
// not give the same result: a target that is no regular file (/dev/null, a
// FIFO) or is named through /proc (/dev/stdout); and an existing file that has
// more than one hard link, is a mount point, lies in a folder where no
// temporary file can be made, or whose owner or group a new file could not
// take. Such a file is not whole-or-none: a failed write leaves it part written.
#pragma once
#include <fstream>
#include <initializer_list>
#include <string>

#include "core/output_target.hpp"

namespace varnok {

class OutFile {
public:
    // Throws OutputError when the file cannot be created.
    explicit OutFile(const std::string& path);
    // Removes the temporary file unless it was put in place.
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    std::ostream& s() { return f_; }
    // Flushes, closes and puts the file in place; throws OutputError when
    // anything failed.
    void close();
    // The two halves of close(): finish() flushes and closes, commit() puts
    // the finished file in place. Both throw OutputError.
    void finish();
    void commit();
    const std::string& path() const { return path_; }

    friend void commit_together(std::initializer_list<OutFile*> files);

private:
    std::string path_;     // as given
    OutputTarget target_;  // the file replaced
    std::string temp_;     // empty when the target is written directly
    int slot_ = -1;        // temp_'s registration for removal on a signal
    std::ofstream f_;
    bool finished_ = false;
    bool committed_ = false;
    bool failed_ = false;

    void write_directly(const std::string& file);
    void drop_temp();
    [[noreturn]] void fail_commit();
};

// Finishes the files and puts them in place together: either all replace
// their targets, or, when one cannot be put in place, those put in place
// before it are put back as they were (a file that was not there is removed
// again). Throws OutputError naming the file that failed.
void commit_together(std::initializer_list<OutFile*> files);

}  // namespace varnok
