// Standard input from a text and standard output into a buffer while it lives,
// for tests that drive the console dialogues in-process.
#pragma once
#include <sstream>
#include <streambuf>
#include <string>

namespace varnok::test {

class ConsoleCapture {
public:
    explicit ConsoleCapture(const std::string& input = "");
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::string text() const { return out_.str(); }

private:
    std::istringstream in_;
    std::ostringstream out_;
    std::streambuf* oldin_;
    std::streambuf* oldout_;
};

}  // namespace varnok::test
