// Temporary files that a signal ending the program must not leave behind.
// Every signal whose default action ends the program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, ... and the real-time ones), where that
// default still holds when the first file is registered, first removes the
// registered files; the program then ends by that signal as it would have. A
// signal the user set to be ignored, or that has a handler, is left alone.
#pragma once
#include <signal.h>

namespace varnok {

// Registers an existing file, name in the open folder dir; returns its slot,
// or -1 when every slot is taken or the name is too long (the file is then
// left by a signal). Files are registered from one thread, the program's
// main one; dir stays open while the file is registered.
int register_temporary(int dir, const char* name);
// Forgets a slot (-1: nothing); the file is not touched.
void forget_temporary(int slot);

// Holds those signals back in this thread while it lives (the ones a faulting
// instruction raises excepted), so that creating or placing a file and
// registering or forgetting it happen as one step, and a sequence of renames
// is not cut short. Held signals act when it ends.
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
