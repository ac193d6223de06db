// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <sys/stat.h>

#include <utility>

// Thin POSIX file handling shared by the note file and the text files: one owner per descriptor,
// non-blocking flock(2) locks, and the read-only rule that root obeys too.
class PosixFile
{
public:
    PosixFile() = default;
    explicit PosixFile(int fd) : m_fd(fd) {}
    PosixFile(PosixFile &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    PosixFile &operator=(PosixFile &&other) noexcept;
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;
    ~PosixFile();

    // open - open(2) with O_CLOEXEC; on failure the result is not valid and errno tells why.
    static PosixFile open(const QString &path, int flags, mode_t mode = 0666);

    // openRegular - opens a regular file, links followed, without ever blocking. Anything else
    // in its place (a FIFO, a device, a socket, a directory) is refused with EACCES before it is
    // opened, so it can neither hang the program nor feel an open; status receives fstat(2)'s.
    static PosixFile openRegular(const QString &path, int flags, struct stat &status, mode_t mode = 0666);

    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // lock - takes a shared or exclusive flock without waiting; false (errno set) on conflict.
    bool lock(bool exclusive);

    // close - closes now; false (errno set) when close(2) reports an error.
    bool close();

private:
    int m_fd = -1;
};

// A file with no write bit at all is read-only for every user. Root's writes bypass the kernel's
// permission check, so code that writes must ask this itself.
inline bool isReadOnly(const struct stat &status)
{
    return (status.st_mode & 0222) == 0;
}

// writeAll - writes every byte, retrying short writes; false (errno set) on the first failure.
bool writeAll(int fd, const char *data, qsizetype size);
