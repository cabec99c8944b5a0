// SPDX-License-Identifier: MIT
// Where a file name leads: its folder, and the file itself once symbolic
// links are followed.
#pragma once

#include <climits>

#include "platform/Platform.h"

// Whether the folder part of Name exists ("." when there is none). Only asked
// about a name that the system took in, so it fits in PATH_MAX.
bool FolderExists(const char* Name);

// Whether errno Error says that the name's path, not the file, is at fault.
bool IsPathError(int Error);

// Why Name could not be opened, from errno Error: FileNotFound when the
// file is missing from a folder that exists, PathNotFound when the name's
// path is at fault, else OtherFailure. Leaves errno set to Error.
OpenOutcome OpenFailure(const char* Name, int Error);

// Finds where Path leads once every symbolic link on the way is followed:
// Folder receives an O_PATH handle of the folder that holds the file's name
// (AT_FDCWD for the current folder), which the caller closes, and Name that
// name. False, with errno set, when they cannot be followed to a file that
// exists.
bool LocateFile(const char* Path, int& Folder, char (&Name)[NAME_MAX + 1]);
