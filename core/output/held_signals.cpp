#include "core/output/held_signals.hpp"

#include <pthread.h>

#include <initializer_list>

namespace varnok {

namespace {

sigset_t ending_signals() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT,
                    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR})
        sigaddset(&s, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
    return s;
}

sigset_t before_libraries;
bool held_at_start = false;

// Runs before the shared libraries' constructors: the threads they start
// inherit the held signals.
void hold_before_libraries(int, char**, char**) {
    const sigset_t s = ending_signals();
    held_at_start = ::pthread_sigmask(SIG_BLOCK, &s, &before_libraries) == 0;
}
__attribute__((section(".preinit_array"), used)) void (*const hold_before)(int, char**, char**) =
    hold_before_libraries;

// Runs after them, in the main thread, which takes the signals from now on.
__attribute__((constructor)) void release_after_libraries() {
    if (held_at_start) ::pthread_sigmask(SIG_SETMASK, &before_libraries, nullptr);
}

}  // namespace

SignalsHeld::SignalsHeld() {
    const sigset_t s = ending_signals();
    ::pthread_sigmask(SIG_BLOCK, &s, &old_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace varnok
