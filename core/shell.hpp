// Running outside programs through the operating-system shell.
#pragma once
#include <string>
#include <string_view>

namespace varnok {

// One argument quoted so that the shell expands none of its characters.
std::string shell_quote(std::string_view arg);

// A path as one shell argument: in double quotes when nothing in it is special
// inside them (so ordinary paths read as typed), otherwise in single quotes.
std::string shell_path_arg(std::string_view path);

// A command word from the settings: quoted only when it holds characters the
// shell would split or expand, so plain commands stay readable in messages.
std::string shell_command_word(std::string_view cmd);

// Flushes the console, runs the command line through /bin/sh and waits; the
// exit status is returned but the program's rules do not use it.
int run_shell(const std::string& cmdline);

}  // namespace varnok
