// Temporary files that a signal ending the program must not leave behind.
// SIGINT, SIGTERM, SIGHUP and SIGXFSZ, where they would end the program (their
// disposition is the default one when the first file is registered), first
// remove the registered files; the program then ends by that signal as it
// would have. A signal the user set to be ignored stays ignored.
#pragma once
#include <signal.h>

namespace varnok {

// Registers an existing file; returns its slot, or -1 when every slot is taken
// or the path is too long (the file is then left by a signal). Files are
// registered from one thread, the program's main one.
int register_temporary(const char* path);
// Forgets a slot (-1: nothing); the file is not touched.
void forget_temporary(int slot);

// Holds those signals back in this thread while it lives, so that creating or
// placing a file and registering or forgetting it happen as one step, and a
// sequence of renames is not cut short. Held signals act when it ends.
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
