// SPDX-License-Identifier: MIT
// The operating-system services the driver uses. The driver reaches them only
// through a Platform record, so that tests can stand in for any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <sys/types.h>

enum class OpenOutcome : uint8_t {
    Opened,
    FileNotFound, // the name's folder exists, the file does not
    PathNotFound, // a folder of the name is missing, or the name is malformed
    OtherFailure,
    SameAsInput, // the output name is the open input file itself
};

struct Platform {
    // Opens an existing file for reading only. A folder is refused.
    OpenOutcome (*OpenInput)(const char* Name, int& Handle);
    // Creates the file, or empties an existing regular file, for writing.
    // A regular file that is the open input is left untouched (SameAsInput).
    OpenOutcome (*CreateOutput)(const char* Name, int InputHandle, int& Handle);
    // One read or write as read(2) and write(2) do it: the bytes moved, or -1
    // with errno set.
    ssize_t (*Read)(int Handle, uint8_t* Buffer, size_t Count);
    ssize_t (*Write)(int Handle, const uint8_t* Buffer, size_t Count);
    bool (*IsRegularFile)(int Handle);
    void (*Close)(int Handle);
    void (*Delete)(const char* Name);
    // A buffer of Size bytes, or nullptr.
    uint8_t* (*ObtainBuffer)(size_t Size);
    void (*ReleaseBuffer)(uint8_t* Buffer);
    // One line on standard output or standard error; the line end is added.
    void (*WriteLine)(std::string_view Text);
    void (*WriteErrorLine)(std::string_view Text);
};

// The real services of a POSIX system.
extern const Platform PosixPlatform;

// Sets up the process: a user break (SIGINT) ends it at once with status 255;
// a file-size limit shows up as a write error (EFBIG) and a closed pipe as
// EPIPE instead of killing the process.
void PreparePosixProcess();
