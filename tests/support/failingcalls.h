#pragma once

// Makes one system call fail on purpose. The test executable that links failingcalls.cpp exports
// its own write, fdatasync, fsync and rename, which take the place of the C library's for every
// caller, Qt included, while a failure is armed.
namespace failingcalls {

// arm - from now on every call of the named function ("write", "fdatasync", "fsync", "rename")
// fails with this errno, until disarm().
void arm(const char *function, int errnoValue);
void disarm();

// How many calls of the armed function failed since it was armed.
int failures();

} // namespace failingcalls
