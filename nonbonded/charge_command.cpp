/*
 * Forms the program word of an outside charge command from a settings value.
 */
#include "nonbonded/charge_command.hpp"

#include "core/shell.hpp"
#include "core/state.hpp"
#include "core/text.hpp"

namespace varnok {

std::string command_program(std::string_view cmd) {
    std::string word(rtrim(cmd));
    // When isys is 2, a word without a slash gets "./", e.g. "prog" becomes "./prog".
    if (isys == 2 && word.find('/') == std::string::npos) word = "./" + word;
    return shell_command_word(word);
}

}  // namespace varnok
