// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <utility>

// Thin POSIX file handling under the file seam: one owner per descriptor, where a file really is
// (links followed only where they can be trusted), non-blocking flock(2) locks, the read-only rule
// that root obeys too, and the one place where an errno becomes a text-file error number.

struct FilePlace;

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
    static PosixFile open(const std::string &path, int flags, mode_t mode = 0666);

    // openRegular - opens the regular file at a place that locate() settled, never following a
    // link and never blocking. Anything else under the name (a FIFO, a device, a socket, a
    // directory, a link put there since) is refused with EACCES before it is opened, so it can
    // neither hang the program nor feel an open; status receives fstat(2)'s.
    static PosixFile openRegular(const FilePlace &place, int flags, struct stat &status, mode_t mode = 0666);

    // openRegular - the same for a path: locate() and then the open above.
    static PosixFile openRegular(const std::string &path, int flags, struct stat &status, mode_t mode = 0666);

    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // lock - takes a shared or exclusive flock without waiting; false (errno set) on conflict.
    bool lock(bool exclusive);

    // close - closes now; false (errno set) when close(2) reports an error.
    bool close();

private:
    int m_fd = -1;
};

// The folder that holds a file, open, and the file's name in it: the name is no link, and may
// not exist yet. Everything done to the file afterwards goes through the folder, so that a name
// swapped for a link meanwhile is refused or replaced, never written through.
struct FilePlace
{
    PosixFile folder;
    std::string name;
};

// locate - settles where path really is, one name at a time. A link is followed only where the
// kernel's protected_symlinks rule would follow it, whatever the system's setting: in a folder
// that its group or others may write to, only a link owned by this user or by the folder's
// owner; any other fails with EACCES. Too many links fail with ELOOP. False with errno set on
// failure.
bool locate(const std::string &path, FilePlace &place);

// A file with no write bit at all is read-only for every user. Root's writes bypass the kernel's
// permission check, so code that writes must ask this itself.
inline bool isReadOnly(const struct stat &status)
{
    return (status.st_mode & 0222) == 0;
}

// writeAll - writes every byte, retrying short writes; false (errno set) on the first failure.
bool writeAll(int fd, const char *data, std::size_t size);

// writeAllAt - the same from an offset of the file, leaving the file offset alone.
bool writeAllAt(int fd, const char *data, std::size_t size, off_t offset);

// readAllAt - reads exactly size bytes from an offset; false when the file ends first (errno 0)
// or a read fails (errno set).
bool readAllAt(int fd, char *data, std::size_t size, off_t offset);

namespace ioerror {

// fromErrno - the text-file error number for a failed system call's errno: the cause the table
// names where it names one, otherwise the errno itself (a full disk is 28, a lock held elsewhere 11).
int fromErrno(int errnoValue);

} // namespace ioerror
