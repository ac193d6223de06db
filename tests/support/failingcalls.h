// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Makes one system call fail on purpose, or ends the process right after it. The test executable
// that links failingcalls.cpp exports its own write, pwrite, pread, ftruncate, fdatasync, fsync, linkat,
// unlinkat, rename, renameat, open64 and openat64, which take the place of the C library's for every caller, Qt
// included, while a fault is armed.
namespace failingcalls {

// arm - from now on every call of the named function ("write", "pwrite", "fsync", "renameat" ...)
// fails with this errno, until disarm().
void arm(const char *function, int errnoValue);

// The exit code of a process that dieAfter() ended.
inline constexpr int diedExitCode = 86;

// dieAfter - the nth call of the named function ("write", "fsync", "linkat", "renameat" ...) that
// succeeds ends the process with _exit(diedExitCode) as soon as it returns: a crash between two
// steps. Meant for a forked child.
void dieAfter(const char *function, int nth);

// runAfter - the nth successful call of the named function runs the action as soon as it
// returns: another program's move between two steps. Once only, until disarm().
void runAfter(const char *function, int nth, std::function<void()> action);

// refuseUnnamedTemporaryFiles - an open with O_TMPFILE fails with EOPNOTSUPP, as on a file system
// that does not offer unnamed temporary files, until disarm().
void refuseUnnamedTemporaryFiles();

// endReadsAt - pread finds the end of every file at this offset, as if the file had shrunk since
// it was opened, until disarm().
void endReadsAt(long long offset);

// refuseNewFiles - every open that would create a file (O_CREAT, O_TMPFILE) in the current folder
// fails with EACCES, as in a folder that takes no new file, until disarm(). Other folders take them.
void refuseNewFiles();

// disarm - every call goes straight to the C library again.
void disarm();

// How many calls of the armed function failed since it was armed.
int failures();

} // namespace failingcalls
