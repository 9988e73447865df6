#include "core/textfile.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/big_block.hpp"
#include "core/errors.hpp"
#include "core/filekind.hpp"

namespace varnok {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
struct Freer {
    void operator()(char* p) const { std::free(p); }
};
using Block = std::unique_ptr<char, Freer>;

Block allocate(std::size_t n) { return Block(BigBlockAllocator<char>().allocate(n == 0 ? 1 : n)); }

}  // namespace

TextFile::TextFile(const std::string& path) : path_(path) {
    // A device or FIFO would be read without end, or block the open.
    if (path_kind(path) == PathKind::Special) throw InputError(not_regular(path));
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) throw InputError("Unable to open file " + path);

    // One read of the whole file. The size is only a first guess, so a file
    // that grows meanwhile, or one without a size, still reads to its end.
    long guess = -1;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) guess = std::ftell(f.get());
    std::rewind(f.get());
    std::size_t cap = guess >= 0 ? static_cast<std::size_t>(guess) + 1 : 65536;
    Block block = allocate(cap);
    std::size_t len = 0;
    for (;;) {
        len += std::fread(block.get() + len, 1, cap - len, f.get());
        if (len < cap || std::ferror(f.get())) break;
        Block bigger = allocate(2 * cap);
        std::memcpy(bigger.get(), block.get(), len);
        block = std::move(bigger);
        cap *= 2;
    }
    if (std::ferror(f.get())) throw InputError("Unable to read file " + path);
    const char* base = block.get();
    buf_ = std::shared_ptr<const char>(block.release(), Freer());

    // Line index: a line ends at "\n"; a last line without one still counts.
    // Counted first (memchr is the fast way through a big file), then filled.
    nlines_ = 0;
    for (const char* p = base; p < base + len; ++nlines_) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(base + len - p));
        p = nl ? static_cast<const char*>(nl) + 1 : base + len;
    }
    lines_.reserve(nlines_ + 1);
    std::size_t start = 0;
    while (start < len) {
        lines_.push_back(start);
        const void* nl = std::memchr(base + start, '\n', len - start);
        start = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1 : len + 1;
    }
    lines_.push_back(start);
}

std::string_view TextFile::view(std::size_t i) const {
    const char* base = buf_.get();
    std::size_t b = lines_[i];
    std::size_t e = lines_[i + 1] - 1;  // the line end, or the end of the text
    if (e > b && base[e - 1] == '\r') --e;
    return std::string_view(base + b, e - b);
}

bool TextFile::next_view(std::string_view& line) {
    if (pos_ >= nlines_) return false;
    line = view(pos_++);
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
