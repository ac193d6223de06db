// SPDX-License-Identifier: MIT
#include "support/failingcalls.h"

#include <cerrno>
#include <cstring>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char *armedFunction = nullptr;
int armedErrno = 0;
int failureCount = 0;
const char *fatalFunction = nullptr;
int fatalCall = 0;
int successCount = 0;
bool unnamedTemporaryFilesRefused = false;

bool shouldFail(const char *function)
{
    if (!armedFunction || std::strcmp(armedFunction, function) != 0)
        return false;
    ++failureCount;
    errno = armedErrno;
    return true;
}

// Passes a call's result through, unless it is the successful call the process dies after.
template <typename Result>
Result survive(const char *function, Result result)
{
    if (result >= 0 && fatalFunction && std::strcmp(fatalFunction, function) == 0 && ++successCount == fatalCall)
        _exit(failingcalls::diedExitCode);
    return result;
}

template <typename Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace failingcalls {

void arm(const char *function, int errnoValue)
{
    armedFunction = function;
    armedErrno = errnoValue;
    failureCount = 0;
}

void dieAfter(const char *function, int nth)
{
    fatalFunction = function;
    fatalCall = nth;
    successCount = 0;
}

void refuseUnnamedTemporaryFiles()
{
    unnamedTemporaryFilesRefused = true;
}

void disarm()
{
    armedFunction = nullptr;
    fatalFunction = nullptr;
    unnamedTemporaryFilesRefused = false;
}

int failures()
{
    return failureCount;
}

} // namespace failingcalls

extern "C" {

ssize_t write(int fd, const void *buffer, size_t size)
{
    static const auto next = real<ssize_t (*)(int, const void *, size_t)>("write");
    // Standard output and error stay usable, so that the test can still report.
    if (fd <= STDERR_FILENO)
        return next(fd, buffer, size);
    return shouldFail("write") ? -1 : survive("write", next(fd, buffer, size));
}

int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    return shouldFail("fdatasync") ? -1 : survive("fdatasync", next(fd));
}

int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    return shouldFail("fsync") ? -1 : next(fd);
}

int rename(const char *from, const char *to) noexcept
{
    static const auto next = real<int (*)(const char *, const char *)>("rename");
    return shouldFail("rename") ? -1 : survive("rename", next(from, to));
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags) noexcept
{
    static const auto next = real<int (*)(int, const char *, int, const char *, int)>("linkat");
    return shouldFail("linkat") ? -1 : survive("linkat", next(fromDir, from, toDir, to, flags));
}

// Qt opens its files through open64.
int open64(const char *path, int flags, ...)
{
    static const auto next = real<int (*)(const char *, int, ...)>("open64");
    mode_t mode = 0;
    if (flags & O_CREAT || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if (unnamedTemporaryFilesRefused && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next(path, flags, mode);
}

} // extern "C"
