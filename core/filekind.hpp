// What a path names, for the places that read a file: only a regular file
// (or a symbolic link to one) is read; a folder, device, FIFO or socket never
// ends, or never starts, as a text file.
#pragma once
#include <string>

namespace varnok {

enum class PathKind { Missing, Regular, Special };

// Symbolic links are followed; the path is taken as given (trailing blanks
// included). A path that cannot be examined counts as missing.
PathKind path_kind(const std::string& path);

// "x is a FIFO, not a regular file", for a path of kind Special.
std::string not_regular(const std::string& path);

// For a prompt that reads the file: true when path names a regular file.
// Otherwise prints the prompt's own line for a missing file, or " Error: ",
// not_regular(path) and tail for anything else, and returns false.
bool readable_file(const std::string& path, const std::string& missing, const std::string& tail = "");

// The line end of the refusal at the prompts that ask again.
inline constexpr const char* input_again = ", input again!";

}  // namespace varnok
