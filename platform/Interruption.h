// SPDX-License-Identifier: MIT
// A run ended from outside. A user break (SIGINT), SIGTERM and SIGHUP first
// remove the partial output as a failure does, with async-signal-safe calls
// only; then a user break ends the process with status 255 and no message,
// while SIGTERM and SIGHUP end it by the signal itself, as callers expect.
#pragma once

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "platform/OutputFile.h"

inline void OnInterruption(int Signal) {
    DiscardOutputFile();
    if (Signal == SIGINT) {
        _exit(255);
    }
    // The signal is held while its handler runs: let it through once it
    // does what it does by default.
    signal(Signal, SIG_DFL);
    sigset_t Again;
    sigemptyset(&Again);
    sigaddset(&Again, Signal);
    sigprocmask(SIG_UNBLOCK, &Again, nullptr);
    raise(Signal);
    _exit(128 + Signal);
}

// A signal that the caller set to be ignored (a background job, nohup) stays
// ignored.
inline void InstallInterruptionHandlers() {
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
