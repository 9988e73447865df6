/*
 * While an object lives, std::cin reads from its text and std::cout writes to its buffer. Flushing
 * first keeps earlier and later output out of the capture.
 */
#include "tests/support/console_capture.hpp"

#include <iostream>

namespace varnok::test {

ConsoleCapture::ConsoleCapture(const std::string& input) : in_(input) {
    std::cout.flush();
    oldin_ = std::cin.rdbuf(in_.rdbuf());
    oldout_ = std::cout.rdbuf(out_.rdbuf());
    // Clearing drops any fail or eof flags left by earlier reads, so the new input can be read.
    std::cin.clear();
}

ConsoleCapture::~ConsoleCapture() {
    std::cout.flush();
    std::cin.rdbuf(oldin_);
    std::cout.rdbuf(oldout_);
    std::cin.clear();
}

}  // namespace varnok::test
