#include "core/outfile.hpp"

#include "core/errors.hpp"

namespace varnok {

OutFile::OutFile(const std::string& path) : path_(path), f_(path, std::ios::out | std::ios::trunc) {
    if (!f_) throw OutputError("Unable to create file " + path);
}

OutFile::~OutFile() {
    if (!closed_) f_.close();
}

void OutFile::close() {
    if (closed_) return;
    closed_ = true;
    f_.flush();
    bool good = static_cast<bool>(f_);
    f_.close();
    if (!good || f_.fail()) throw OutputError("Unable to write file " + path_);
}

}  // namespace varnok
