// Signals while the machine runs. Every signal whose default action ends the process is taken
// over: its handler releases push-to-talk at once (PttEmergencyRelease, async-signal-safe), and
// the run then ends in order at the next yield with status 128 + N, where MachineStop releases
// the line properly and closes the files. A second signal ends the process at once. Faults
// (SIGSEGV and the like) release the line and then take the action they had before, so that a
// sanitizer's report or the core dump still comes. What cannot be caught (SIGKILL) or comes with
// no process left (power loss) is beyond this: see the README.
#include <signal.h>
#include <unistd.h>

#include "platform/devices.h"

namespace {
constexpr int EndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,  SIGALRM,   SIGTERM,
                                 SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,  SIGVTALRM, SIGPROF,
                                 SIGABRT, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// The actions in force before SignalsInstall, by signal number; read from the fault handler.
struct sigaction saved[NSIG];
bool is_saved[NSIG];
bool ignored_at_start[NSIG];

volatile sig_atomic_t pending = 0;
volatile sig_atomic_t taken = 0;

// A write of our own to a closed pipe or socket (hamlib's to a rigctld that has gone, the
// terminal's to a closed pipe) or past the file size limit: the kernel signals the writer itself,
// and the write then fails with EPIPE or EFBIG, which the caller reports. Not a request to stop.
bool OwnWriteFailed(int sig, const siginfo_t* info) {
    return (sig == SIGPIPE || sig == SIGXFSZ) && info && info->si_code == SI_USER &&
           info->si_pid == getpid();
}

void OnEndingSignal(int sig, siginfo_t* info, void*) {
    if (OwnWriteFailed(sig, info)) return;
    PttEmergencyRelease();
    if (taken) _exit(128 + sig);
    taken = 1;
    pending = sig;
}

void OnFault(int sig, siginfo_t* info, void*) {
    PttEmergencyRelease();
    if (is_saved[sig]) sigaction(sig, &saved[sig], nullptr);
    // A real fault happens again when the instruction is retried, now under the earlier action;
    // a signal that was sent (or a trap, which does not retry) is raised again.
    bool retries = sig != SIGTRAP && sig != SIGSYS && info && info->si_code > 0;
    if (!retries) raise(sig);
}

void Take(int sig, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    struct sigaction sa {};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&sa.sa_mask);
    saved[sig] = now;
    is_saved[sig] = sigaction(sig, &sa, nullptr) == 0;
}

template <typename F>
void ForEachEndingSignal(F f) {
    for (int sig : EndingSignals) f(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}
}  // namespace

void SignalsNoteInherited() {
    // Once per process: later runs would see what the earlier ones' libraries left behind.
    static bool noted = false;
    if (noted) return;
    noted = true;
    ForEachEndingSignal([](int sig) {
        struct sigaction now {};
        ignored_at_start[sig] = sigaction(sig, nullptr, &now) == 0 &&
                                !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
    });
}

void SignalsInstall() {
    SignalsRestore();
    pending = 0;
    taken = 0;
    // A signal the parent had ignored (nohup, a background job) stays ignored; the libraries
    // opened since (hamlib ignores SIGPIPE) do not decide for the program.
    ForEachEndingSignal([](int sig) {
        if (!ignored_at_start[sig]) Take(sig, OnEndingSignal);
    });
    for (int sig : FaultSignals) Take(sig, OnFault);
}

void SignalsRestore() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (is_saved[sig]) sigaction(sig, &saved[sig], nullptr);
        is_saved[sig] = false;
    }
}

int SignalTaken() {
    int sig = pending;
    pending = 0;
    return sig;
}
