// Console input and output. Output is flushed before every read; input is read
// by whole lines. An end of standard input is an input error everywhere except
// at a "Press ENTER" pause.
#pragma once
#include <climits>
#include <iostream>
#include <string>
#include <string_view>

#include "core/textfile.hpp"

namespace varnok {

// The longest path the system takes: PATH_MAX counts the closing NUL.
inline constexpr std::size_t path_max = PATH_MAX - 1;

// True when path is at most path_max characters long. Otherwise prints
// " Error: ", subject, " is longer than the system's limit of 4095 characters"
// and tail, and returns false.
bool path_fits(std::string_view path, std::string_view subject, std::string_view tail = "");

class Console : public LineSource {
public:
    // One typed line, cut to maxlen characters (200 for answers, 2000 for index
    // lists). "what" names the answer in the end-of-input error.
    std::string line(const std::string& what, std::size_t maxlen = 200);
    // One typed path, taken whole: without its trailing blanks, or as tidy
    // leaves it. A path longer than the system takes is refused and asked again.
    std::string path(const std::string& what, std::string (*tidy)(std::string_view) = nullptr);
    // A "Press ENTER" pause: reads one line and ignores it (also at end of input).
    void pause();

    // Free-format reads across lines (numeric prompts of the sub-menus).
    bool next_line(std::string& line) override;
    std::string where() const override { return "console input"; }
};

Console& con();

// The console output stream.
inline std::ostream& out() { return std::cout; }

// Writes a line exactly as given (a message line carries its own leading blank)
// followed by a line end.
inline void say(std::string_view text) { std::cout << text << '\n'; }

// Reads one integer or real typed at a numeric prompt (free format, stream
// mode: blank lines are passed over until an item comes).
int read_int(const std::string& what);
double read_real(const std::string& what);

}  // namespace varnok
