#include "support/failingcalls.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

const char *armedFunction = nullptr;
int armedErrno = 0;
int failureCount = 0;

bool shouldFail(const char *function)
{
    if (!armedFunction || std::strcmp(armedFunction, function) != 0)
        return false;
    ++failureCount;
    errno = armedErrno;
    return true;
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

void disarm()
{
    armedFunction = nullptr;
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
    if (fd > STDERR_FILENO && shouldFail("write"))
        return -1;
    return next(fd, buffer, size);
}

int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    return shouldFail("fdatasync") ? -1 : next(fd);
}

int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    return shouldFail("fsync") ? -1 : next(fd);
}

int rename(const char *from, const char *to) noexcept
{
    static const auto next = real<int (*)(const char *, const char *)>("rename");
    return shouldFail("rename") ? -1 : next(from, to);
}

} // extern "C"
