// The signals whose default action ends the program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, ... and the real-time ones), held back
// while a commit puts files in place: such a signal then acts once the commit
// is over, and never in the middle of it.
//
// A signal sent to the process goes to a thread that does not hold it. Every
// thread but the main one holds these signals for good: those that libraries
// start before main() (the start-up holds them until the libraries are
// loaded), and those started while a SignalsHeld lives, such as the
// linear-algebra library's when its thread count is set. So the main thread
// alone takes them, and holds them while it commits.
#pragma once
#include <signal.h>

namespace varnok {

class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

}  // namespace varnok
