// The output-path dialogue of the .gro and .gjf writers.
#pragma once
#include <string>

namespace varnok {

// Asks for the path of a file with extension ext (".gro", ".gjf"); an empty
// answer gives the structure file's stem with ext in the working folder.
std::string ask_export_path(const std::string& ext);

}  // namespace varnok
