// SPDX-License-Identifier: MIT
#include "support/failingcalls.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Defines file calls such as write, fsync and renameat under their C library names, so that calls
// the test program binds to them can be made to fail, be cut short or end the process. The
// functions in failingcalls set the shared variables below, and the wrappers read them on each
// call. Most wrappers ask shouldFail first, make the real call only if it declines, then hand the
// result to survive. Opens follow the refuse switches instead, and positioned reads follow
// readsEndAt. Nothing locks these variables, so change them while no other thread is inside a
// wrapped call.
const char *armedFunction = nullptr;
int armedErrno = 0;
int failureCount = 0;
const char *fatalFunction = nullptr;
int fatalCall = 0;
int successCount = 0;
std::function<void()> fatalAction;
bool unnamedTemporaryFilesRefused = false;
bool newFilesRefused = false;
struct stat refusingFolder = {};
// Negative means no limit; 0 is a real limit that makes every positioned read find the end of the
// file.
off64_t readsEndAt = -1;

// Compares device and inode, so the folder is recognised through any descriptor. AT_FDCWD is not
// an open descriptor, which fstat would reject, hence the stat branch. A failed lookup counts as
// another folder.
bool isRefusingFolder(int dir)
{
    struct stat status;
    const int looked = dir == AT_FDCWD ? stat(".", &status) : fstat(dir, &status);
    return looked == 0 && status.st_dev == refusingFolder.st_dev && status.st_ino == refusingFolder.st_ino;
}

bool refusedOpen(int dir, const char *path, int flags)
{
    // O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared; a plain non-zero
    // test would also match opening a directory.
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (unnamed && unnamedTemporaryFilesRefused) {
        errno = EOPNOTSUPP;
        return true;
    }
    // Names in the current folder alone: "name" or "./name", not paths into other folders.
    const bool here = isRefusingFolder(dir) && (std::strchr(path, '/') == nullptr || std::strncmp(path, "./", 2) == 0 ||
                                                std::strcmp(path, ".") == 0);
    if ((unnamed || flags & O_CREAT) && newFilesRefused && here) {
        errno = EACCES;
        return true;
    }
    return false;
}

mode_t modeArgument(int flags, va_list arguments)
{
    // Callers pass a mode only with these flags, and reading an argument that was not passed is
    // undefined.
    return flags & O_CREAT || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

// Names are compared by content, and a match keeps failing until arm or disarm changes it. errno
// is set last, ready for the wrapper to return -1.
bool shouldFail(const char *function)
{
    if (!armedFunction || std::strcmp(armedFunction, function) != 0)
        return false;
    ++failureCount;
    errno = armedErrno;
    return true;
}

// Passes a call's result through, unless it is the successful call the process dies after.
template <typename Result> Result survive(const char *function, Result result)
{
    // The increment comes last so that only successful calls of the chosen function count. With
    // fatalCall at 3, two calls pass, the third runs the action and the fourth passes again.
    if (result >= 0 && fatalFunction && std::strcmp(fatalFunction, function) == 0 && ++successCount == fatalCall) {
        const int savedErrno = errno;
        fatalAction();
        errno = savedErrno;
    }
    return result;
}

template <typename Function> Function real(const char *name)
{
    // RTLD_NEXT searches after the object holding this code; a default lookup could find the
    // wrapper itself and recurse without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace failingcalls {

void arm(const char *function, int errnoValue)
{
    // The pointer is kept, not the text, so the string must outlive the arming.
    armedFunction = function;
    armedErrno = errnoValue;
    failureCount = 0;
}

void dieAfter(const char *function, int nth)
{
    // _exit skips exit handlers and stdio flushing, so buffered data is lost as in a sudden death.
    runAfter(function, nth, [] { _exit(diedExitCode); });
}

void runAfter(const char *function, int nth, std::function<void()> action)
{
    fatalFunction = function;
    fatalCall = nth;
    successCount = 0;
    fatalAction = std::move(action);
}

void refuseUnnamedTemporaryFiles()
{
    unnamedTemporaryFilesRefused = true;
}

void endReadsAt(long long offset)
{
    readsEndAt = offset;
}

void refuseNewFiles()
{
    // The folder is fixed here, so a later change of directory does not move the refusal.
    newFilesRefused = stat(".", &refusingFolder) == 0;
}

// Leaves failureCount alone, so failures() can still be read afterwards.
void disarm()
{
    armedFunction = nullptr;
    fatalFunction = nullptr;
    unnamedTemporaryFilesRefused = false;
    newFilesRefused = false;
    readsEndAt = -1;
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
    return shouldFail("fsync") ? -1 : survive("fsync", next(fd));
}

// Both names of each call: which one a caller reaches depends on how it was compiled.
ssize_t pwrite64(int fd, const void *buffer, size_t size, off64_t offset)
{
    static const auto next = real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    // Counted as "pwrite", the name to give arm or runAfter whichever variant the caller reaches.
    return shouldFail("pwrite") ? -1 : survive("pwrite", next(fd, buffer, size, offset));
}

ssize_t pwrite(int fd, const void *buffer, size_t size, off_t offset)
{
    return pwrite64(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void *buffer, size_t size, off64_t offset)
{
    static const auto next = real<ssize_t (*)(int, void *, size_t, off64_t)>("pread64");
    // With a limit of 100, a read of 50 bytes at 80 shrinks to 20, and one at 100 asks for 0 and
    // returns 0, like a real end of file. Testing the offset first keeps the subtraction positive.
    if (readsEndAt >= 0)
        size = offset >= readsEndAt ? 0 : std::min<size_t>(size, size_t(readsEndAt - offset));
    return next(fd, buffer, size, offset);
}

ssize_t pread(int fd, void *buffer, size_t size, off_t offset)
{
    return pread64(fd, buffer, size, offset);
}

int renameat(int fromDir, const char *from, int toDir, const char *to) noexcept
{
    static const auto next = real<int (*)(int, const char *, int, const char *)>("renameat");
    return shouldFail("renameat") ? -1 : survive("renameat", next(fromDir, from, toDir, to));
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

int ftruncate64(int fd, off64_t length) noexcept
{
    static const auto next = real<int (*)(int, off64_t)>("ftruncate64");
    return shouldFail("ftruncate") ? -1 : survive("ftruncate", next(fd, length));
}

int ftruncate(int fd, off_t length) noexcept
{
    // Forwards instead of checking here, so one call is not counted twice.
    return ftruncate64(fd, length);
}

int unlinkat(int dir, const char *path, int flags) noexcept
{
    static const auto next = real<int (*)(int, const char *, int)>("unlinkat");
    return shouldFail("unlinkat") ? -1 : survive("unlinkat", next(dir, path, flags));
}

int open64(const char *path, int flags, ...)
{
    static const auto next = real<int (*)(const char *, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return refusedOpen(AT_FDCWD, path, flags) ? -1 : next(path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...)
{
    static const auto next = real<int (*)(int, const char *, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return refusedOpen(dir, path, flags) ? -1 : next(dir, path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openat64(dir, path, flags, mode);
}

} // extern "C"
