// An output text file that appears whole or not at all.
//
// Nothing on disk changes while the text is written: it goes to a temporary
// file beside the target, which replaces the target only once it is complete
// and closed without error. A file dropped before that, a refused write, or a
// signal that ends the program leaves the target as it was. The target is the
// file that opening the path would open: symbolic links are followed (the link
// stays, its file is replaced). A replaced file keeps its mode, owner, group,
// ACL and extended attributes; a new one gets what open() would give it.
//
// Where a new file cannot stand in for the old one, the old file is rewritten
// in place, but only once its whole new text is ready in memory, and only
// after room for it is reserved, so that a full disk leaves it whole. These
// cases, and only these:
//   - it has more than one hard link (its other names would keep the old file);
//   - it is a mount point (a file mounted over its name cannot be renamed over);
//   - its folder is one the user may not write (the file he may);
//   - a new file cannot take its owner, group, ACL or extended attributes.
// Any other failure to make the temporary file (a full disk, a quota) is an
// error that changes nothing.
//
// A target that is no regular file (/dev/null, a FIFO) or is named through
// /proc (/dev/stdout) is written directly, as it is streamed.
#pragma once
#include <initializer_list>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "core/output_target.hpp"

namespace varnok {

class OutFile {
public:
    // Throws OutputError when the file cannot be created or written.
    explicit OutFile(const std::string& path);
    // Removes the temporary file unless it was put in place.
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    std::ostream& s() { return os_; }
    // Finishes the file and puts it in place; throws OutputError when
    // anything failed.
    void close();
    // The two halves of close(): finish() completes the text, commit() puts
    // the finished file in place. Both throw OutputError.
    void finish();
    void commit();
    const std::string& path() const { return path_; }

    friend void commit_together(std::initializer_list<OutFile*> files);

private:
    enum class Route { Direct, Replace, InPlace };

    std::string path_;      // as given
    OutputTarget target_;   // the file replaced
    Route route_ = Route::Direct;
    int fd_ = -1;           // the file written directly, the temporary, or the file rewritten in place
    std::string temp_;      // the temporary's name in the target's folder
    int slot_ = -1;         // temp_'s registration for removal on a signal
    std::unique_ptr<std::streambuf> buf_;
    std::ostream os_;
    bool finished_ = false;
    bool committed_ = false;
    bool failed_ = false;

    void open_direct();
    void open_in_place();
    void drop_temp();
    const std::string& in_place_text() const;
    [[noreturn]] void fail_commit(const std::string& more = "");
};

// Finishes the files and puts them in place together: either all replace
// their targets, or, when one cannot be put in place, those put in place
// before it are put back as they were (a file that was not there is removed
// again). Files rewritten in place come last; null entries are skipped.
// Throws OutputError naming the file that failed, and every file that could
// not be put back with where its earlier text is kept.
void commit_together(std::initializer_list<OutFile*> files);

}  // namespace varnok
