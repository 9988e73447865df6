#include "core/temp_cleanup.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varnok {

namespace {

constexpr int slot_count = 16;
constexpr std::size_t name_room = 256;

// Signals whose default action ends the program. Those a faulting
// instruction raises come again when the handler returns; they are not held.
const int async_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGABRT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                             SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
const int fault_signals[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// Changed only while the signals are held in the owner thread, and read only
// by the handler: the owner's handler never sees a slot half written.
struct Slot {
    int dir;
    char name[name_room];
};
Slot slots[slot_count];
bool used[slot_count];
pid_t owner_tid = 0;

pid_t this_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool is_fault_signal(int sig) {
    for (int s : fault_signals)
        if (s == sig) return true;
    return false;
}

sigset_t held_set() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : async_signals) sigaddset(&s, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
    return s;
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
    // Raised by the instruction that faulted, in whatever thread ran it.
    const bool fault = is_fault_signal(sig) && info && info->si_code > 0;
    // Another thread passes the signal on to the one that owns the files.
    if (!fault && this_thread() != owner_tid && ::syscall(SYS_tgkill, ::getpid(), owner_tid, sig) == 0) return;
    const int saved = errno;
    for (int i = 0; i < slot_count; ++i)
        if (used[i]) ::unlinkat(slots[i].dir, slots[i].name, 0);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    errno = saved;
    // Acts with the default disposition once the handler returns; a fault
    // does so by itself, when its instruction runs again.
    if (!fault) ::raise(sig);
}

void install_over_default(int sig, const struct sigaction& sa) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
        ::sigaction(sig, &sa, nullptr);
}

// Installs the handler, once, over the signals left at their default.
void install_handler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    owner_tid = this_thread();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_fatal_signal;
    sa.sa_mask = held_set();
    sa.sa_flags = SA_RESTART | SA_SIGINFO;
    for (int sig : async_signals) install_over_default(sig, sa);
    for (int sig : fault_signals) install_over_default(sig, sa);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_over_default(sig, sa);
}

}  // namespace

SignalsHeld::SignalsHeld() {
    const sigset_t s = held_set();
    ::pthread_sigmask(SIG_BLOCK, &s, &old_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

int register_temporary(int dir, const char* name) {
    SignalsHeld held;
    install_handler();
    const std::size_t n = std::strlen(name);
    if (n >= name_room) return -1;
    for (int i = 0; i < slot_count; ++i) {
        if (used[i]) continue;
        slots[i].dir = dir;
        std::memcpy(slots[i].name, name, n + 1);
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
