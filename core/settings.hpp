// varnok.ini: read once at start-up.
#pragma once
#include <optional>
#include <string>

#include "core/textfile.hpp"

namespace varnok {

// Reads varnok.ini from the working folder into the settings of the state.
// Missing file: message, pause, FatalStop.
void loadini();

// The thread count loadini will set, read without a word to the console;
// nothing when varnok.ini or its "nthreads=" value is missing or malformed
// (loadini reports those).
std::optional<int> peek_nthreads();

// Value text of key (blank when the key is not found): after the first "=" of
// the first non-comment line holding the key, up to the first "//".
std::string get_option_str(TextFile& f, const std::string& key);

}  // namespace varnok
