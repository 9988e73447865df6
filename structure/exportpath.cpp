/*
 * Prompts for an export path and, on an empty answer, uses the structure file's name without
 * trailing blanks plus the extension, in the current folder.
 */
#include "structure/exportpath.hpp"

#include "core/console.hpp"
#include "core/state.hpp"
#include "core/text.hpp"

namespace varnok {

std::string ask_export_path(const std::string& ext) {
    std::string stem(rtrim(path2filename(st().geomfilepath)));
    say(" Input the path of " + ext + " file to export, e.g. D:\\Dorvy" + ext);
    say(" If you press ENTER button directly, " + stem + ext + " will be outputted to current folder");
    std::string path = con().path("the path of the " + ext + " file");
    return path.empty() ? stem + ext : path;
}

}  // namespace varnok
