/*
 * Classifies a path by the file type std::filesystem reports for it, with symbolic links followed,
 * and turns that type into the answer and the refusal message used where a file is read. type_of
 * feeds both path_kind and not_regular, and readable_file combines the two and prints through say.
 */
#include "core/filekind.hpp"

#include <filesystem>
#include <system_error>

#include "core/console.hpp"

namespace varnok {

namespace {

std::filesystem::file_type type_of(const std::string& path) {
    // An empty path is reported as not found without asking the file system.
    if (path.empty()) return std::filesystem::file_type::not_found;
    std::error_code ec;
    // The error_code overload does not throw; on failure the status has type none or not_found,
    // and path_kind treats both as Missing.
    return std::filesystem::status(path, ec).type();
}

}  // namespace

PathKind path_kind(const std::string& path) {
    using std::filesystem::file_type;
    switch (type_of(path)) {
        case file_type::regular: return PathKind::Regular;
        case file_type::none:
        case file_type::not_found: return PathKind::Missing;
        // Any other type that exists, such as a folder, device, FIFO, socket or unknown kind,
        // counts as Special.
        default: return PathKind::Special;
    }
}

std::string not_regular(const std::string& path) {
    using std::filesystem::file_type;
    switch (type_of(path)) {
        case file_type::directory: return path + " is a folder, not a regular file";
        case file_type::block:
        case file_type::character: return path + " is a device, not a regular file";
        case file_type::fifo: return path + " is a FIFO, not a regular file";
        case file_type::socket: return path + " is a socket, not a regular file";
        default: return path + " is not a regular file";
    }
}

bool readable_file(const std::string& path, const std::string& missing, const std::string& tail) {
    switch (path_kind(path)) {
        case PathKind::Regular: return true;
        case PathKind::Missing: say(missing); return false;
        default: say(" Error: " + not_regular(path) + tail); return false;
    }
}

}  // namespace varnok
