/*
 * Keeps a run-wide output-failure flag in a function-local static, set by report_output_error and
 * read by output_failed.
 */
#include "core/errors.hpp"

#include "core/console.hpp"

namespace varnok {

namespace {
bool& output_failed_flag() {
    static bool failed = false;
    return failed;
}
}  // namespace

void report_output_error(const OutputError& e) {
    say(std::string(" Error: ") + e.what());
    output_failed_flag() = true;
}

bool output_failed() { return output_failed_flag(); }

void fatal_stop(std::initializer_list<std::string> lines) {
    for (const auto& l : lines) say(l);
    // The pause comes before the throw so the lines stay on screen until ENTER.
    con().pause();
    throw FatalStop();
}

}  // namespace varnok
