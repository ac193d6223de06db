// SPDX-License-Identifier: MIT
#include "storage/notefile.h"

#include "platform/blockscan.h"
#include "platform/errors.h"
#include "platform/posixfile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace notefile {

QByteArray normalizeLineBreaks(QByteArray bytes)
{
    const char *const data = bytes.constData();
    const qsizetype size = bytes.size();
    const blockscan::LoneBreaks lone = blockscan::countLoneBreaks(data, size);
    if (lone.count == 0)
        return bytes;

    QByteArray result(size + lone.count, Qt::Uninitialized);
    char *out = result.data();
    if (!lone.anyCarriageReturn) {
        // LF only, the common other kind: whole lines are copied at once.
        const char *from = data;
        const char *const end = data + size;
        while (const char *lf = static_cast<const char *>(std::memchr(from, '\n', size_t(end - from)))) {
            out = std::copy(from, lf, out);
            *out++ = '\r';
            *out++ = '\n';
            from = lf + 1;
        }
        std::copy(from, end, out);
        return result;
    }
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            *out++ = '\r';
            *out++ = '\n';
            if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
                ++i;
        } else {
            *out++ = c;
        }
    }
    return result;
}

QByteArray load(const QString &path, qsizetype readLimit)
{
    const QString name = QFileInfo(path).fileName();
    struct stat status;
    PosixFile file = PosixFile::openRegular(path, O_RDONLY, status);
    if (!file.isValid() || !file.lock(true))
        throw EFOpenError(name);

    QByteArray bytes(std::min<qsizetype>(status.st_size, readLimit + 1), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.fd(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EFOpenError(name); // shorter than the size it had when opened: not the whole note
        got += n;
    }
    file.close();
    return normalizeLineBreaks(std::move(bytes));
}

namespace {

// Root saving another user's note must not take it from them. An ordinary user cannot give a
// file away; there the group is kept where the user belongs to it, and otherwise the new note
// is the user's own, as any file they create.
void keepOwnership(int fd, const struct stat &previous)
{
    if (fchown(fd, previous.st_uid, previous.st_gid) != 0) {
        [[maybe_unused]] const int groupOnly = fchown(fd, uid_t(-1), previous.st_gid);
    }
}

} // namespace

void save(const QString &path, QByteArrayView bytes)
{
    const QString name = QFileInfo(path).fileName();

    // The lock and the read-only rule guard the note that is there now; a missing note has none.
    struct stat status;
    PosixFile current = PosixFile::openRegular(path, O_RDONLY, status);
    if (current.isValid()) {
        if (isReadOnly(status) || !current.lock(true))
            throw EFCreateError(name);
    } else if (errno != ENOENT) {
        throw EFCreateError(name);
    }

    QSaveFile file(path);
    // Unbuffered: a buffered QSaveFile flushes inside commit() and reports a failed flush as
    // success, leaving an empty note behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EFCreateError(name);
    if (current.isValid())
        keepOwnership(file.handle(), status);
    // QSaveFile ignores a failed sync and renames all the same; the text may then never reach
    // the disk, so the sync is ours. EINVAL: this file cannot be synced, which is no failure.
    if (file.write(bytes.data(), bytes.size()) != bytes.size()
        || (fdatasync(file.handle()) != 0 && errno != EINVAL)) {
        file.cancelWriting();
        throw EWriteError();
    }
    if (!file.commit())
        throw EWriteError();
}

} // namespace notefile
