// The files of one request, put in place together.
//
//   Outputs out;
//   outtop(out.add(topfile));
//   outitprtp(out.add(itpfile), out, ...);   // adds FFderiv.txt as well
//   out.commit();
//
// A writer fills the text of its file in memory (add); nothing on disk
// changes until commit(). Then, with the signals that end the program held
// (core/output/held_signals.hpp), the commit makes for each file a hidden
// temporary beside it (.x.top.Ab12Cd) holding its whole text with the earlier
// file's owner, group, mode, ACL and extended attributes, and renames it over
// the file, the earlier file kept under a hidden name until every file is in
// place. A file that a new one cannot stand in for is rewritten in its own
// inode, last: one with other hard links, a mount point, one in a folder
// where no file may be made (the user may not write it, or it is immutable),
// or one whose owner, group or attributes a new file cannot take. A target
// that is no regular file (/dev/null, a FIFO) is written directly, first.
// When a step fails (a write, the close that reports it, or memory that runs
// out), what was put in place is put back, taking no memory, the temporaries
// are removed, and the error names the file, the cause, and anything that
// could not be put back.
//
// Where the file system cannot exchange two files (FUSE, some NFS), an
// earlier file is kept by a hidden copy, made before the new file is renamed
// over it. The file whose earlier text is largest is renamed last and needs
// no copy, unless files rewritten in place follow. Such a commit needs room
// beside the files for the new texts and for copies of the other earlier
// files.
//
// What whole-or-nothing covers:
//   - The process ended at any moment, by any signal or crash: every name
//     holds a whole file, old or new. A run killed or crashing inside a
//     commit may leave a hidden temporary behind; it never removes an earlier
//     text, and what it leaves does not change what later runs do.
//   - Not a power cut: nothing is synced to the disk.
//   - A file rewritten in place has one short window, while its text is
//     written: killed then, it holds part of each text. A text that got
//     longer is written tail first, to take the room, and head right after:
//     the file may hold the earlier head followed by the new tail. One that
//     got shorter may hold the new text followed by the end of the earlier
//     one, until its length is cut.
//   - Files written directly cannot be put back.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/output/out_text.hpp"

namespace varnok {

class Outputs {
public:
    Outputs();
    ~Outputs();
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    // A file of the request, its text empty. Throws OutputError when it
    // surely cannot be written (its folder is not there; the file, or for a
    // new one its folder, may not be written), before any text is made.
    OutText& add(const std::string& path);
    // Puts every file in place: all or none. Throws OutputError naming the
    // file that failed and its cause.
    void commit();

private:
    struct File;
    std::vector<std::unique_ptr<File>> files_;
};

// One file on its own: add, fill, commit.
template <class Fill>
void write_file(const std::string& path, const Fill& fill) {
    Outputs out;
    fill(out.add(path));
    out.commit();
}

}  // namespace varnok
