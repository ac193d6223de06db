// SPDX-License-Identifier: MIT
#include "platform/posixfile.h"

#include <QFile>

#include <cerrno>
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

PosixFile PosixFile::open(const QString &path, int flags, mode_t mode)
{
    const QByteArray encoded = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(encoded.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return PosixFile(fd);
}

PosixFile PosixFile::openRegular(const QString &path, int flags, struct stat &status, mode_t mode)
{
    // Opening a device can act (a tape rewinds, a watchdog arms), so only look before the open.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            errno = EACCES;
            return {};
        }
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        return {};
    }
    // Non-blocking, for what may have taken the name since the look: a FIFO, or a file leased
    // by another program. Neither matters to reads and writes of a regular file.
    PosixFile file = open(path, flags | O_NONBLOCK | O_NOCTTY, mode);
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

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}
