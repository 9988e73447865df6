// The program's stops, caught in one place in main.
#pragma once
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace varnok {

// Base of the family.
struct VarnokError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Malformed input (typed answer or data file), or input that ended too early.
// The message says what was being read and, for a file, its name and line.
// main prints it and exits with a non-zero status.
struct InputError : VarnokError {
    using VarnokError::VarnokError;
};

// A fatal stop whose message has already been printed and whose
// "Press ENTER ..." pause has been taken: main exits with a non-zero status.
struct FatalStop : VarnokError {
    FatalStop() : VarnokError("fatal stop") {}
};

// An output file that could not be created or written. The menu loop prints
// the message and shows the menu again; the run then ends with status 1.
struct OutputError : VarnokError {
    using VarnokError::VarnokError;
};

// Prints " Error: " and the message, and marks the run as failed.
void report_output_error(const OutputError& e);
// Did an output file of this run fail?
bool output_failed();

// Prints each line as given (message lines carry their own leading blank),
// pauses for ENTER and throws FatalStop.
[[noreturn]] void fatal_stop(std::initializer_list<std::string> lines);

}  // namespace varnok
