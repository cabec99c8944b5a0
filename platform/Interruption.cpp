// SPDX-License-Identifier: MIT
#include "platform/Interruption.h"

#include <cstring>
#include <unistd.h>

#include "platform/OutputFile.h"
#include "platform/SystemCalls.h"

namespace {

// Set when a user break is to end the process by the signal.
volatile sig_atomic_t BreaksBySignal = 0;

void OnInterruption(int Signal) {
    DiscardOutputFile();
    if (Signal == SIGINT && BreaksBySignal == 0) {
        Kernel::ExitNow(255);
    }
    // The signal is held while its handler runs: let it through once it
    // does what it does by default.
    Kernel::SetSignalHandler(Signal, SIG_DFL);
    sigset_t Again;
    sigemptyset(&Again);
    sigaddset(&Again, Signal);
    sigprocmask(SIG_UNBLOCK, &Again, nullptr);
    Kernel::RaiseSignal(Signal);
    Kernel::ExitNow(128 + Signal);
}

} // namespace

void InstallInterruptionHandlers() {
    struct sigaction Handler;
    std::memset(&Handler, 0, sizeof Handler);
    Handler.sa_handler = OnInterruption;
    sigemptyset(&Handler.sa_mask);
    for (const int Signal : InterruptionSignals) {
        sigaddset(&Handler.sa_mask, Signal);
    }
    for (const int Signal : InterruptionSignals) {
        struct sigaction Current;
        if (sigaction(Signal, nullptr, &Current) == 0 && Current.sa_handler != SIG_IGN) {
            sigaction(Signal, &Handler, nullptr);
        }
    }
}

void EndBreaksBySignal() {
    BreaksBySignal = 1;
}

void HoldInterruptions(sigset_t& Before) {
    sigset_t Held;
    sigemptyset(&Held);
    for (const int Signal : InterruptionSignals) {
        sigaddset(&Held, Signal);
    }
    sigprocmask(SIG_BLOCK, &Held, &Before);
}

void ReleaseInterruptions(const sigset_t& Before) {
    sigprocmask(SIG_SETMASK, &Before, nullptr);
}
