// SPDX-License-Identifier: MIT
// A run ended from outside. A user break (SIGINT), SIGTERM and SIGHUP first
// remove the partial output as a failure does, with async-signal-safe calls
// only; then a user break ends the process with status 255 and no message
// (in the classic form; see EndBreaksBySignal), while SIGTERM and SIGHUP end
// it by the signal itself, as callers expect.
#pragma once

#include <csignal>

// The signals that end a run from outside.
inline constexpr int InterruptionSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Installs the handlers. A signal that the caller set to be ignored (a
// background job, nohup) stays ignored.
void InstallInterruptionHandlers();

// From now on a user break ends the process by the signal too, so that a
// shell running the program in a loop or a script stops as well.
void EndBreaksBySignal();

// Keeps the interruption signals waiting, so that a step that must not be
// cut in two (creating and recording a file, say) is done whole; Before
// receives the mask to go back to.
void HoldInterruptions(sigset_t& Before);
void ReleaseInterruptions(const sigset_t& Before);
