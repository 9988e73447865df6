/*
 * Reads console input by lines through one helper that flushes the output first and strips a
 * trailing carriage return. Console's line, path, pause and next_line all build on it, and
 * read_int and read_real parse through a ListReader over the single shared Console.
 */
#include "core/console.hpp"

#include "core/errors.hpp"
#include "core/filekind.hpp"
#include "core/listread.hpp"
#include "core/text.hpp"

namespace varnok {

namespace {
bool read_stdin_line(std::string& line) {
    // Flushing first makes a pending prompt visible before the read waits.
    std::cout.flush();
    if (!std::getline(std::cin, line)) return false;
    // A trailing carriage return is dropped so CRLF input reads the same as LF input.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}
}  // namespace

Console& con() {
    static Console c;
    return c;
}

std::string Console::line(const std::string& what, std::size_t maxlen) {
    std::string s;
    if (!read_stdin_line(s)) throw InputError("end of input while reading " + what + " (console input)");
    // Over-long answers are cut, not refused.
    if (s.size() > maxlen) s.resize(maxlen);
    return s;
}

bool path_fits(std::string_view path, std::string_view subject, std::string_view tail) {
    if (path.size() <= path_max) return true;
    say(" Error: " + std::string(subject) + " is longer than the system's limit of " + std::to_string(path_max) +
        " characters" + std::string(tail));
    return false;
}

std::string Console::path(const std::string& what, std::string (*tidy)(std::string_view)) {
    while (true) {
        // npos keeps the path uncut; a path that is too long is refused and asked again instead.
        const std::string s = line(what, std::string::npos);
        std::string p = tidy ? tidy(s) : std::string(rtrim(s));
        if (path_fits(p, "The path", input_again)) return p;
    }
}

void Console::pause() {
    std::string s;
    // The result is ignored, so end of input here does not throw.
    read_stdin_line(s);
}

bool Console::next_line(std::string& line) { return read_stdin_line(line); }

int read_int(const std::string& what) {
    int v = 0;
    ListReader(con(), what) >> v;
    return v;
}

double read_real(const std::string& what) {
    double v = 0;
    ListReader(con(), what) >> v;
    return v;
}

}  // namespace varnok
