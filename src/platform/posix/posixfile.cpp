// SPDX-License-Identifier: MIT
#include "platform/posix/posixfile.h"

#include "core/errors.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

PosixFile &PosixFile::operator=(PosixFile &&other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

PosixFile::~PosixFile()
{
    close();
}

PosixFile PosixFile::open(const std::string &path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return PosixFile(fd);
}

namespace {

constexpr int mostLinksFollowed = 40; // as the kernel

// A folder is opened for reading where it can be, so that it can be synced; one that may only be
// passed through is opened as a path.
PosixFile openFolderAt(int at, const char *name)
{
    int fd;
    do {
        fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return PosixFile(fd);
}

bool mayFollow(int folder, const struct stat &link)
{
    struct stat status;
    if (fstat(folder, &status) != 0)
        return false;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || link.st_uid == geteuid() || link.st_uid == status.st_uid;
}

// Puts the names of path in front of the ones still to walk.
void prependNames(std::string_view path, std::deque<std::string> &names)
{
    std::deque<std::string> added;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        if (!name.empty() && name != ".")
            added.emplace_back(name);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    names.insert(names.begin(), added.begin(), added.end());
}

} // namespace

bool locate(const std::string &path, FilePlace &place)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    PosixFile folder = openFolderAt(AT_FDCWD, path.starts_with('/') ? "/" : ".");
    std::deque<std::string> names;
    prependNames(path, names);
    int linksFollowed = 0;
    while (!names.empty()) {
        if (!folder.isValid())
            return false;
        const std::string name = std::move(names.front());
        names.pop_front();
        struct stat status;
        if (fstatat(folder.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && names.empty()) {
                place = {std::move(folder), name};
                return true;
            }
            return false;
        }
        if (S_ISLNK(status.st_mode)) {
            if (++linksFollowed > mostLinksFollowed) {
                errno = ELOOP;
                return false;
            }
            if (!mayFollow(folder.fd(), status)) {
                errno = EACCES;
                return false;
            }
            std::string target(std::size_t(status.st_size) + 1, '\0');
            const ssize_t length = readlinkat(folder.fd(), name.c_str(), target.data(), target.size());
            if (length < 0 || std::size_t(length) >= target.size()) {
                errno = length < 0 ? errno : EACCES; // changed while it was read
                return false;
            }
            target.resize(std::size_t(length));
            if (target.starts_with('/'))
                folder = openFolderAt(AT_FDCWD, "/");
            prependNames(target, names);
            continue;
        }
        if (names.empty()) {
            place = {std::move(folder), name};
            return true;
        }
        if (!S_ISDIR(status.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        folder = openFolderAt(folder.fd(), name.c_str());
    }
    // The path named a folder, not a file in one.
    errno = EISDIR;
    return false;
}

PosixFile PosixFile::openRegular(const FilePlace &place, int flags, struct stat &status, mode_t mode)
{
    // Opening a device can act (a tape rewinds, a watchdog arms), so only look before the open.
    if (fstatat(place.folder.fd(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(status.st_mode)) {
            errno = EACCES;
            return {};
        }
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        return {};
    }
    // Non-blocking, for what may have taken the name since the look: a FIFO, or a file leased
    // by another program. Neither matters to reads and writes of a regular file.
    int fd;
    do {
        fd = ::openat(place.folder.fd(), place.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                      mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ELOOP)
        errno = EACCES; // a link took the name after it was located
    PosixFile file(fd);
    if (!file.isValid())
        return file;
    if (fstat(file.fd(), &status) != 0)
        return {};
    if (!S_ISREG(status.st_mode)) {
        errno = EACCES;
        return {};
    }
    return file;
}

PosixFile PosixFile::openRegular(const std::string &path, int flags, struct stat &status, mode_t mode)
{
    FilePlace place;
    if (!locate(path, place))
        return {};
    return openRegular(place, flags, status, mode);
}

bool PosixFile::lock(bool exclusive)
{
    int result;
    do {
        result = ::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool PosixFile::close()
{
    if (m_fd < 0)
        return true;
    // Linux releases the descriptor even when close() fails, so it must not be retried.
    const int result = ::close(std::exchange(m_fd, -1));
    return result == 0 || errno == EINTR;
}

namespace {

// The one loop under every whole read and write: short counts and interrupted calls are carried
// on from where they stopped. offset -1 writes at the file's offset.
bool transferAll(int fd, char *data, std::size_t size, off_t offset, bool reading)
{
    while (size > 0) {
        const ssize_t moved = reading      ? ::pread(fd, data, size, offset)
                              : offset < 0 ? ::write(fd, data, size)
                                           : ::pwrite(fd, data, size, offset);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0) {
            // A read that finds the end is no error; a write that writes nothing is a full disk.
            if (moved == 0)
                errno = reading ? 0 : ENOSPC;
            return false;
        }
        data += moved;
        size -= std::size_t(moved);
        if (offset >= 0)
            offset += moved;
    }
    return true;
}

} // namespace

bool writeAll(int fd, const char *data, std::size_t size)
{
    return transferAll(fd, const_cast<char *>(data), size, -1, false);
}

bool writeAllAt(int fd, const char *data, std::size_t size, off_t offset)
{
    return transferAll(fd, const_cast<char *>(data), size, offset, false);
}

bool readAllAt(int fd, char *data, std::size_t size, off_t offset)
{
    return transferAll(fd, data, size, offset, true);
}

namespace ioerror {

int fromErrno(int errnoValue)
{
    switch (errnoValue) {
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return invalidFilename;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return accessDenied;
    default:
        return errnoValue;
    }
}

} // namespace ioerror
