// Console input and output. Output is flushed before every read; input is read
// by whole lines. An end of standard input is an input error everywhere except
// at a "Press ENTER" pause.
#pragma once
#include <iostream>
#include <string>
#include <string_view>

#include "core/textfile.hpp"

namespace varnok {

class Console : public LineSource {
public:
    // One typed line, cut to maxlen characters (200 for answers and paths,
    // 2000 for index lists). "what" names the answer in the end-of-input error.
    std::string line(const std::string& what, std::size_t maxlen = 200);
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
