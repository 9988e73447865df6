#include "core/textfile.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/errors.hpp"

namespace varnok {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

TextFile::TextFile(const std::string& path) : path_(path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw InputError("Unable to open file " + path);
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) throw InputError("Unable to open file " + path);
    // One read of the whole file; the size is only a first guess, so a file
    // that grows or a pipe still reads to its end.
    long size = -1;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) size = std::ftell(f.get());
    std::rewind(f.get());
    std::size_t cap = size > 0 ? static_cast<std::size_t>(size) + 1 : 65536;
    std::size_t len = 0;
    for (;;) {
        buf_.resize(cap);
        len += std::fread(&buf_[len], 1, cap - len, f.get());
        if (len < cap) break;
        cap *= 2;
    }
    if (std::ferror(f.get())) throw InputError("Unable to read file " + path);
    buf_.resize(len);
    buf_.shrink_to_fit();

    // Line index: a line ends at "\n" (a trailing "\r" is dropped); a last
    // line without a line end still counts.
    const char* base = buf_.data();
    std::size_t start = 0;
    while (start < len) {
        const void* nl = std::memchr(base + start, '\n', len - start);
        std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) : len;
        std::size_t stop = end;
        if (stop > start && base[stop - 1] == '\r') --stop;
        lines_.push_back({start, stop - start});
        start = end + 1;
    }
}

bool TextFile::next_view(std::string_view& line) {
    if (pos_ >= lines_.size()) return false;
    const Span& s = lines_[pos_++];
    line = std::string_view(buf_.data() + s.off, s.len);
    return true;
}

bool TextFile::next_line(std::string& line) {
    std::string_view v;
    if (!next_view(v)) return false;
    line.assign(v.data(), v.size());
    return true;
}

std::string TextFile::where() const {
    if (pos_ == 0) return "file " + path_;
    return "file " + path_ + ", line " + std::to_string(pos_);
}

void TextFile::skip_lines(int n, const std::string& what) {
    for (int i = 0; i < n; ++i) {
        if (eof()) throw InputError("end of file while reading " + what + " (" + where() + ")");
        ++pos_;
    }
}

bool StringSource::next_line(std::string& line) {
    if (done_) return false;
    done_ = true;
    line = text_;
    return true;
}

}  // namespace varnok
