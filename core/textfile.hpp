// A text file read into memory once, read line by line with rewind and
// step-back, as the label searches and the free-format reader need.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

// Where free-format reads get their lines: a file, the console, or one text.
class LineSource {
public:
    virtual ~LineSource() = default;
    // The next line (without its line end); false at the end of the input.
    virtual bool next_line(std::string& line) = 0;
    // Where the last line came from, for messages: "file x.mol2, line 12",
    // "console input".
    virtual std::string where() const = 0;
};

class TextFile : public LineSource {
public:
    // Throws InputError ("Unable to open file ...") when the file cannot be
    // read, and ("... is a FIFO, not a regular file") when the path names a
    // folder, device, FIFO or socket.
    explicit TextFile(const std::string& path);

    bool next_line(std::string& line) override;
    // Same without a copy; the view lives as long as the file object.
    bool next_view(std::string_view& line);
    std::string where() const override;

    // Skips n lines; an end of file first is an input error naming "what".
    void skip_lines(int n, const std::string& what);
    void rewind() { pos_ = 0; }
    void backspace() { if (pos_ > 0) --pos_; }
    bool eof() const { return pos_ >= nlines_; }
    // Number of the line that the next read returns, from 1.
    std::size_t next_lineno() const { return pos_ + 1; }
    // Number of the line read last (0 before any read).
    std::size_t lineno() const { return pos_; }
    std::size_t line_count() const { return nlines_; }
    void seek_line(std::size_t lineno_from_1) { pos_ = lineno_from_1 > 0 ? lineno_from_1 - 1 : 0; }
    const std::string& path() const { return path_; }

private:
    std::string_view view(std::size_t i) const;

    std::string path_;
    std::shared_ptr<const char> buf_;  // the whole file, shared by copies
    // Start offset of each line, and one past the end of the last line end,
    // so line i ends one character before lines_[i + 1].
    std::vector<std::size_t> lines_;
    std::size_t nlines_ = 0;
    std::size_t pos_ = 0;
};

// One text as a line source of a single line (string mode of the free-format
// reader): reads past it are an end of input.
class StringSource : public LineSource {
public:
    StringSource(std::string_view text, std::string what) : text_(text), what_(std::move(what)) {}
    bool next_line(std::string& line) override;
    std::string where() const override { return what_; }

private:
    std::string text_;
    std::string what_;
    bool done_ = false;
};

}  // namespace varnok
