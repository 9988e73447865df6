/*
 * Builds shell words from arguments, paths and commands, and runs a command line with std::system
 * after flushing both console streams.
 */
#include "core/shell.hpp"

#include <cstdlib>
#include <iostream>

namespace varnok {

std::string shell_quote(std::string_view arg) {
    std::string r = "'";
    for (char c : arg) {
        // A quote ends the quoted run, adds an escaped quote and reopens the run, so it's becomes
        // 'it'\''s'.
        if (c == '\'') r += "'\\''";
        else r += c;
    }
    r += "'";
    return r;
}

std::string shell_path_arg(std::string_view path) {
    if (path.find_first_of("$`\"\\!\n") == std::string_view::npos) return "\"" + std::string(path) + "\"";
    return shell_quote(path);
}

std::string shell_command_word(std::string_view cmd) {
    for (char c : cmd) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ':' || c == '=' || c == ',';
        // The first character outside the plain set quotes the whole command.
        if (!plain) return shell_quote(cmd);
    }
    return std::string(cmd);
}

int run_shell(const std::string& cmdline) {
    std::cout.flush();
    std::cerr.flush();
    return std::system(cmdline.c_str());
}

}  // namespace varnok
