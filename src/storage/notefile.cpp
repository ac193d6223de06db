#include "storage/notefile.h"

#include "platform/errors.h"
#include "platform/posixfile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace notefile {

QByteArray normalizeLineBreaks(QByteArrayView bytes)
{
    qsizetype loneBreaks = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        else if (bytes[i] == '\r' || bytes[i] == '\n')
            ++loneBreaks;
    }
    if (loneBreaks == 0)
        return bytes.toByteArray();

    QByteArray result;
    result.reserve(bytes.size() + loneBreaks);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            result.append("\r\n");
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            result.append(c);
        }
    }
    return result;
}

QByteArray load(const QString &path, qsizetype maxBytes)
{
    const QString name = QFileInfo(path).fileName();
    PosixFile file = PosixFile::open(path, O_RDONLY);
    struct stat status;
    if (!file.isValid() || fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode) || !file.lock(true))
        throw EFOpenError(name);
    if (status.st_size > maxBytes)
        throw EInvalidOperation(QStringLiteral("Text exceeds memo capacity"));

    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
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

    QByteArray text = normalizeLineBreaks(bytes);
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

void save(const QString &path, QByteArrayView bytes)
{
    const QString name = QFileInfo(path).fileName();

    // The lock and the read-only rule guard the note that is there now; a missing note has none.
    PosixFile current = PosixFile::open(path, O_RDONLY);
    if (current.isValid()) {
        struct stat status;
        if (fstat(current.fd(), &status) != 0 || !S_ISREG(status.st_mode) || isReadOnly(status)
            || !current.lock(true))
            throw EFCreateError(name);
    } else if (errno != ENOENT) {
        throw EFCreateError(name);
    }

    QSaveFile file(path);
    // Unbuffered: a buffered QSaveFile flushes inside commit() and reports a failed flush as
    // success, leaving an empty note behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EFCreateError(name);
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
