// SPDX-License-Identifier: MIT
#pragma once

// Makes one system call fail on purpose, or ends the process right after it. The test executable
// that links failingcalls.cpp exports its own write, fdatasync, fsync, linkat, rename and open64,
// which take the place of the C library's for every caller, Qt included, while a fault is armed.
namespace failingcalls {

// arm - from now on every call of the named function ("write", "fdatasync", "fsync", "rename")
// fails with this errno, until disarm().
void arm(const char *function, int errnoValue);

// The exit code of a process that dieAfter() ended.
inline constexpr int diedExitCode = 86;

// dieAfter - the nth call of the named function ("write", "fdatasync", "linkat", "rename") that
// succeeds ends the process with _exit(diedExitCode) as soon as it returns: a crash between two
// steps. Meant for a forked child.
void dieAfter(const char *function, int nth);

// refuseUnnamedTemporaryFiles - open64 with O_TMPFILE fails with EOPNOTSUPP, as on a file system
// that does not offer unnamed temporary files, until disarm().
void refuseUnnamedTemporaryFiles();

// disarm - every call goes straight to the C library again.
void disarm();

// How many calls of the armed function failed since it was armed.
int failures();

} // namespace failingcalls
