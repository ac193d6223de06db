// SPDX-License-Identifier: MIT
#include "storage/notefile.h"

#include "platform/errors.h"
#include "platform/posixfile.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace notefile {

QByteArray normalizeLineBreaks(QByteArray bytes)
{
    const char *const data = bytes.constData();
    const qsizetype size = bytes.size();
    // Each lone CR and lone LF grows by one when it becomes CR LF.
    qsizetype lone = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == '\r') {
            lone += i + 1 == size || data[i + 1] != '\n';
        } else if (data[i] == '\n') {
            lone += i == 0 || data[i - 1] != '\r';
        }
    }
    if (lone == 0)
        return bytes;

    QByteArray result(size + lone, Qt::Uninitialized);
    char *out = result.data();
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

} // namespace notefile

namespace {

// The save's failures that the error box reports as "Cannot create file": the note stays as it was.
struct CannotCreate
{
};

// A note rewritten in its own file is held in memory meanwhile; one this large is not.
constexpr qsizetype inPlaceLimit = 64 * 1024 * 1024;

QByteArray temporaryNameFor(const QByteArray &name)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray temporary = name + '.';
    for (int i = 0; i < 6; ++i)
        temporary.append(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    return temporary;
}

// The note as the save found it: open under its lock, and what it is.
struct Previous
{
    PosixFile file;
    struct stat status;
};

// Its extended attributes, the access ACL among them (system.posix_acl_access).
std::vector<std::pair<QByteArray, QByteArray>> extendedAttributes(int fd)
{
    std::vector<std::pair<QByteArray, QByteArray>> attributes;
    QByteArray names;
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP)
                return attributes; // a file system without them
            throw CannotCreate();
        }
        names.resize(size);
        const ssize_t got = flistxattr(fd, names.data(), size_t(names.size()));
        if (got >= 0) {
            names.truncate(got);
            break;
        }
        if (errno != ERANGE)
            throw CannotCreate();
    }
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        for (;;) {
            const ssize_t size = fgetxattr(fd, name.constData(), nullptr, 0);
            if (size < 0)
                throw CannotCreate();
            value.resize(size);
            const ssize_t got = fgetxattr(fd, name.constData(), value.data(), size_t(value.size()));
            if (got >= 0) {
                value.truncate(got);
                break;
            }
            if (errno != ERANGE)
                throw CannotCreate();
        }
        attributes.emplace_back(name, value);
    }
    return attributes;
}

// The new note gets exactly what the previous one had: owner and group, extended attributes and
// ACL (and none that the folder's default ACL gave it), then the mode, special bits included,
// which a change of owner clears. What cannot be kept fails the save: it would widen access.
void keepAccess(int fd, const Previous &previous)
{
    if (fchown(fd, previous.status.st_uid, previous.status.st_gid) != 0)
        throw CannotCreate();
    const auto wanted = extendedAttributes(previous.file.fd());
    for (const auto &given : extendedAttributes(fd)) {
        const bool kept =
            std::any_of(wanted.begin(), wanted.end(), [&](const auto &entry) { return entry.first == given.first; });
        if (!kept && fremovexattr(fd, given.first.constData()) != 0)
            throw CannotCreate();
    }
    for (const auto &[name, value] : wanted) {
        if (fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            throw CannotCreate();
    }
    if (fchmod(fd, previous.status.st_mode & 07777) != 0)
        throw CannotCreate();
}

mode_t currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// EINVAL: this file cannot be synced, which is no failure.
bool syncToDisk(int fd)
{
    return fsync(fd) == 0 || errno == EINVAL;
}

// A new file in the note's folder that nobody else can open while it is written: unnamed where
// the file system allows it, else under a fresh temporary name (given back in temporaryName).
PosixFile createBeside(const FilePlace &place, QByteArray &temporaryName)
{
    temporaryName.clear();
    int fd = ::openat(place.folder.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return PosixFile(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryNameFor(place.name);
        fd = ::openat(place.folder.fd(), name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            temporaryName = name;
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    return PosixFile(fd);
}

// Gives an unnamed file a temporary name in the folder.
bool linkBeside(const FilePlace &place, int fd, QByteArray &temporaryName)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryNameFor(place.name);
        if (::linkat(AT_FDCWD, self.constData(), place.folder.fd(), name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            temporaryName = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

enum class Replaced { Done, CannotCreate, InPlaceInstead };

// Writes the new note beside the old one and renames it over the name; the folder is synced after
// the rename, so that a save that returns is on the disk.
Replaced replace(const FilePlace &place, const std::optional<Previous> &previous, QByteArrayView bytes)
{
    QByteArray temporaryName;
    PosixFile file = createBeside(place, temporaryName);
    if (!file.isValid()) {
        // A folder that takes no new file may still hold a note that can be written.
        const bool folderRefuses = errno == EACCES || errno == EPERM || errno == EROFS;
        return previous && folderRefuses ? Replaced::InPlaceInstead : Replaced::CannotCreate;
    }
    const auto removeTemporary = qScopeGuard([&] {
        if (!temporaryName.isEmpty())
            unlinkat(place.folder.fd(), temporaryName.constData(), 0);
    });
    if (!writeAll(file.fd(), bytes.data(), bytes.size()))
        throw EWriteError();
    if (previous) {
        try {
            keepAccess(file.fd(), *previous);
        } catch (const CannotCreate &) {
            return Replaced::CannotCreate;
        }
    } else if (fchmod(file.fd(), 0666 & ~currentUmask()) != 0) {
        // A first note gets the mode any new file of the user's gets; it was private while written.
        return Replaced::CannotCreate;
    }
    if (!syncToDisk(file.fd()))
        throw EWriteError();
    if (temporaryName.isEmpty() && !linkBeside(place, file.fd(), temporaryName))
        throw EWriteError();
    if (::renameat(place.folder.fd(), temporaryName.constData(), place.folder.fd(), place.name.constData()) != 0) {
        if (errno == EBUSY && previous)
            return Replaced::InPlaceInstead; // the note is a mount point
        throw EWriteError();
    }
    temporaryName.clear();
    if (!syncToDisk(place.folder.fd()) && errno != EBADF) // EBADF: a folder that may only be passed
        throw EWriteError();
    return Replaced::Done;
}

// Rewrites the note in its own file, which keeps everything about it: its other names, its
// owner, its access, a mount on it. The old text stays in memory until the new one is on the
// disk and read back the same, and is written back when that fails.
void rewriteInPlace(const Previous &previous, QByteArrayView bytes)
{
    if (previous.status.st_size > inPlaceLimit)
        throw CannotCreate();
    // Through the descriptor that was checked: the same file, whatever took its name since.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(previous.file.fd());
    PosixFile file(::open(self.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!file.isValid())
        throw CannotCreate();
    QByteArray old(qsizetype(previous.status.st_size), Qt::Uninitialized);
    if (!readAllAt(file.fd(), old.data(), old.size(), 0))
        throw CannotCreate();

    const auto writeWhole = [&file](QByteArrayView text) {
        return writeAllAt(file.fd(), text.data(), text.size(), 0) && ftruncate(file.fd(), text.size()) == 0 &&
               syncToDisk(file.fd());
    };
    QByteArray check(bytes.size(), Qt::Uninitialized);
    if (writeWhole(bytes) && readAllAt(file.fd(), check.data(), check.size(), 0) && check == bytes)
        return;
    writeWhole(old);
    throw EWriteError();
}

// Where a new file cannot carry what the note has, the note is rewritten in its own file instead:
// a note that other names share in a folder nobody else writes to (in one that others write to,
// the name alone is replaced, so that a planted link to someone's file never writes into it), a
// note another user owns (only root can give a new file away), and a mount point.
bool keepsItsFile(const FilePlace &place, const struct stat &note)
{
    struct stat folder;
    if (fstat(place.folder.fd(), &folder) != 0)
        throw CannotCreate();
    const bool othersWriteFolder = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || folder.st_uid != geteuid();
    const bool sharedWithOtherNames = note.st_nlink > 1 && !othersWriteFolder && note.st_uid == geteuid();
    const bool foreign = note.st_uid != geteuid() && geteuid() != 0;
    return sharedWithOtherNames || foreign || note.st_dev != folder.st_dev;
}

} // namespace

NoteFile::NoteFile(QString path) : m_path(std::move(path)), m_name(QFileInfo(m_path).fileName()) {}

const FilePlace *NoteFile::place()
{
    if (!m_place) {
        FilePlace found;
        if (!locate(m_path, found))
            return nullptr;
        m_place = std::move(found);
    }
    return &*m_place;
}

QByteArray NoteFile::load(qsizetype readLimit)
{
    const FilePlace *where = place();
    struct stat status;
    PosixFile file = where ? PosixFile::openRegular(*where, O_RDONLY, status) : PosixFile();
    if (!file.isValid() || !file.lock(true))
        throw EFOpenError(m_name);

    QByteArray bytes(std::min<qsizetype>(status.st_size, readLimit + 1), Qt::Uninitialized);
    if (!readAllAt(file.fd(), bytes.data(), bytes.size(), 0))
        throw EFOpenError(m_name); // shorter than the size it had when opened: not the whole note
    file.close();
    return notefile::normalizeLineBreaks(std::move(bytes));
}

void NoteFile::save(QByteArrayView bytes)
{
    try {
        const FilePlace *where = place();
        if (!where)
            throw CannotCreate();

        // The lock and the read-only rule guard the note that is there now; a missing note has none.
        std::optional<Previous> previous;
        struct stat status;
        if (PosixFile current = PosixFile::openRegular(*where, O_RDONLY, status); current.isValid()) {
            if (isReadOnly(status) || !current.lock(true))
                throw CannotCreate();
            previous = Previous{std::move(current), status};
        } else if (errno != ENOENT) {
            throw CannotCreate();
        }

        if (previous && keepsItsFile(*where, previous->status)) {
            rewriteInPlace(*previous, bytes);
            return;
        }
        switch (replace(*where, previous, bytes)) {
        case Replaced::Done:
            return;
        case Replaced::CannotCreate:
            throw CannotCreate();
        case Replaced::InPlaceInstead:
            rewriteInPlace(*previous, bytes);
            return;
        }
    } catch (const CannotCreate &) {
        throw EFCreateError(m_name);
    }
}
