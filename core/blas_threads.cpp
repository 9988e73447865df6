#include "core/blas_threads.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#if defined(__linux__)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#endif

#include "core/parallel.hpp"
#include "core/settings.hpp"

namespace varnok {

namespace {

#if defined(__linux__)

const char* const countvar = "OPENBLAS_NUM_THREADS";
// Set for the new start: the process id (kept by exec), then "=" and the
// user's value, or "-" when it was unset. A marker of another process (one
// the user exported, say) is not ours.
const char* const restartvar = "VARNOK_BLAS_RESTART";

// The saved value of the marker set for this very process, if there is one.
std::optional<std::string> own_marker() {
    const char* m = std::getenv(restartvar);
    if (!m) return std::nullopt;
    const std::string v = m, pid = std::to_string(getpid());
    if (v.compare(0, pid.size(), pid) != 0) return std::nullopt;
    const std::string saved = v.substr(pid.size());
    if (saved == "-" || (!saved.empty() && saved[0] == '=')) return saved;
    return std::nullopt;
}

void restore_count(const std::string& saved) {
    if (saved[0] == '=')
        setenv(countvar, saved.c_str() + 1, 1);
    else
        unsetenv(countvar);
    unsetenv(restartvar);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Is /proc/self/exe the file that holds this code? Not when the dynamic
// loader was started by hand (it is the loader), nor under valgrind or an
// emulator (it is the tool): there an exec of it would not start the program.
// This code is linked into the program file itself.
bool running_own_file() {
    struct stat exe;
    if (stat("/proc/self/exe", &exe) != 0) return false;
    const auto here = reinterpret_cast<std::uintptr_t>(&match_blas_threads);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::uintptr_t lo = 0, hi = 0;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        int path = -1;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %*s %*s %x:%x %llu %n", &lo, &hi, &major, &minor,
                        &inode, &path) < 5 ||
            here < lo || here >= hi)
            continue;
        struct stat mapped = {};
        mapped.st_dev = makedev(major, minor);
        mapped.st_ino = static_cast<ino_t>(inode);
        if (same_file(mapped, exe)) return true;
        // Overlay file systems may list the inode of the layer below.
        return path >= 0 && line[path] == '/' && stat(line.c_str() + path, &mapped) == 0 && same_file(mapped, exe);
    }
    return false;
}

#endif

}  // namespace

void match_blas_threads(char** argv) {
#if defined(__linux__)
    if (const std::optional<std::string> saved = own_marker()) {
        restore_count(*saved);
        return;
    }
    unsetenv(restartvar);
    const std::optional<int> want = peek_nthreads();
    if (!want) return;
    const char* have = std::getenv(countvar);
    // The library reads the variable as a plain integer. Its pool never exceeds
    // the processors, and a pool smaller than the count set at start-up grows.
    const int nproc = processor_count();
    if ((have && std::atoi(have) == *want) || (nproc > 0 && *want >= nproc)) return;
    if (!running_own_file()) return;
    const std::string saved = have ? std::string("=") + have : std::string("-");
    setenv(restartvar, (std::to_string(getpid()) + saved).c_str(), 1);
    setenv(countvar, std::to_string(*want).c_str(), 1);
    execv("/proc/self/exe", argv);
    restore_count(saved);
#else
    (void)argv;
#endif
}

}  // namespace varnok
