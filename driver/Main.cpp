// SPDX-License-Identifier: MIT
#include "driver/Driver.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
    if (!PreparePosixProcess()) {
        // Status 2, and RunProgram never runs, when the process cannot be prepared.
        return 2;
    }
    return RunProgram(PosixPlatform, {argv, static_cast<size_t>(argc)});
}
