#include "core/blas_threads.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "core/parallel.hpp"
#include "core/settings.hpp"

namespace varnok {

namespace {

const char* const countvar = "OPENBLAS_NUM_THREADS";
// Set for the new start: "=" and the user's value, or "-" when it was unset.
const char* const restartvar = "VARNOK_BLAS_RESTART";

void restore_count(const char* saved) {
    if (saved[0] == '=')
        setenv(countvar, saved + 1, 1);
    else
        unsetenv(countvar);
    unsetenv(restartvar);
}

}  // namespace

void match_blas_threads(char** argv) {
#if defined(__linux__)
    if (const char* saved = std::getenv(restartvar)) {
        restore_count(std::string(saved).c_str());
        return;
    }
    const std::optional<int> want = peek_nthreads();
    if (!want) return;
    const char* have = std::getenv(countvar);
    // The library reads the variable as a plain integer. Its pool never exceeds
    // the processors, and a pool smaller than the count set at start-up grows.
    const int nproc = processor_count();
    if ((have && std::atoi(have) == *want) || (nproc > 0 && *want >= nproc)) return;
    const std::string saved = have ? std::string("=") + have : std::string("-");
    setenv(restartvar, saved.c_str(), 1);
    setenv(countvar, std::to_string(*want).c_str(), 1);
    execv("/proc/self/exe", argv);
    restore_count(saved.c_str());
#else
    (void)argv;
#endif
}

}  // namespace varnok
