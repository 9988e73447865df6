// Pieces of the command lines that run the outside charge programs.
#pragma once
#include <string>
#include <string_view>

namespace varnok {

// The program word of a command from the settings. The settings name a file
// that must exist; a bare file name is run from the working folder (the shell
// would otherwise search PATH for another program of that name). Values with
// blanks or shell characters are quoted.
std::string command_program(std::string_view cmd);

}  // namespace varnok
