#include "core/temp_cleanup.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varnok {

namespace {

constexpr int slot_count = 16;
constexpr std::size_t path_room = 4096;
const int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// Changed only while the signals are held in the owner thread, and read only
// by the handler in that thread: the handler never sees a slot half written.
char paths[slot_count][path_room];
bool used[slot_count];
pid_t owner_tid = 0;

pid_t this_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void on_fatal_signal(int sig) {
    // Another thread passes the signal on to the one that owns the files.
    if (this_thread() != owner_tid && ::syscall(SYS_tgkill, ::getpid(), owner_tid, sig) == 0) return;
    for (int i = 0; i < slot_count; ++i)
        if (used[i]) ::unlink(paths[i]);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // Acts with the default disposition once the handler returns.
    ::raise(sig);
}

sigset_t fatal_set() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : fatal_signals) sigaddset(&s, sig);
    return s;
}

// Installs the handler, once, over the signals left at their default.
void install_handler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    owner_tid = this_thread();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_fatal_signal;
    sa.sa_mask = fatal_set();
    sa.sa_flags = SA_RESTART;
    for (int sig : fatal_signals) {
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
            ::sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

SignalsHeld::SignalsHeld() {
    const sigset_t s = fatal_set();
    ::pthread_sigmask(SIG_BLOCK, &s, &old_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

int register_temporary(const char* path) {
    SignalsHeld held;
    install_handler();
    const std::size_t n = std::strlen(path);
    if (n >= path_room) return -1;
    for (int i = 0; i < slot_count; ++i) {
        if (used[i]) continue;
        std::memcpy(paths[i], path, n + 1);
        used[i] = true;
        return i;
    }
    return -1;
}

void forget_temporary(int slot) {
    if (slot < 0 || slot >= slot_count) return;
    SignalsHeld held;
    used[slot] = false;
}

}  // namespace varnok
