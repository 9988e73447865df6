// The files of one request, put in place together.
//
//   Outputs out;
//   outtop(out.add(topfile));
//   outitp(out.add(itpfile), out);
//   out.commit();
//
// A writer fills the text of its file (add); nothing on disk changes until
// commit(), which puts every file in place or none: see core/output/outputs.cpp
// for what that covers.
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
    // surely cannot be written (its folder is not there, it or its folder may
    // not be written), before any text is made.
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
