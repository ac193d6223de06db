// SPDX-License-Identifier: MIT
// The file seam on POSIX: the note's durable replacement and the setting file's descriptor, with
// the locks, the read-only rule and the link rules of platform/posix/posixfile.h.
#include "platform/fileseam.h"

#include "core/errors.h"
#include "platform/posix/posixfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// The save's two ways of failing, thrown deep inside it and turned into its result at the top:
// nothing written (the note stays as it was), or a write, sync or rename failed.
struct CannotCreate
{
};

struct WriteFailed
{
};

// A note rewritten in its own file is held in memory meanwhile; one this large is not.
constexpr off_t inPlaceLimit = 64 * 1024 * 1024;

std::string temporaryNameFor(const std::string &name)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string temporary = name + '.';
    for (int i = 0; i < 6; ++i)
        temporary += letters[pick(source)];
    return temporary;
}

// The note as the save found it: open under its lock, and what it is.
struct Previous
{
    PosixFile file;
    struct stat status;
};

// Its extended attributes, the access ACL among them (system.posix_acl_access).
std::vector<std::pair<std::string, std::string>> extendedAttributes(int fd)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string names;
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP)
                return attributes; // a file system without them
            throw CannotCreate();
        }
        names.resize(std::size_t(size));
        const ssize_t got = flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(std::size_t(got));
            break;
        }
        if (errno != ERANGE)
            throw CannotCreate();
    }
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t end = std::min(names.find('\0', start), names.size());
        const std::string name = names.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        std::string value;
        for (;;) {
            const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
            if (size < 0)
                throw CannotCreate();
            value.resize(std::size_t(size));
            const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(std::size_t(got));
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
        if (!kept && fremovexattr(fd, given.first.c_str()) != 0)
            throw CannotCreate();
    }
    for (const auto &[name, value] : wanted) {
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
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
PosixFile createBeside(const FilePlace &place, std::string &temporaryName)
{
    temporaryName.clear();
    int fd = ::openat(place.folder.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return PosixFile(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryNameFor(place.name);
        fd = ::openat(place.folder.fd(), name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            temporaryName = name;
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    return PosixFile(fd);
}

// Gives an unnamed file a temporary name in the folder.
bool linkBeside(const FilePlace &place, int fd, std::string &temporaryName)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryNameFor(place.name);
        if (::linkat(AT_FDCWD, self.c_str(), place.folder.fd(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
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
// Removes the temporary name of a replacement that did not take the note's place.
class TemporaryName
{
public:
    explicit TemporaryName(const FilePlace &place) : m_place(place) {}
    ~TemporaryName()
    {
        if (!name.empty())
            unlinkat(m_place.folder.fd(), name.c_str(), 0);
    }
    TemporaryName(const TemporaryName &) = delete;
    TemporaryName &operator=(const TemporaryName &) = delete;

    std::string name;

private:
    const FilePlace &m_place;
};

Replaced replace(const FilePlace &place, const std::optional<Previous> &previous, std::string_view bytes)
{
    TemporaryName temporary(place);
    std::string &temporaryName = temporary.name;
    PosixFile file = createBeside(place, temporaryName);
    if (!file.isValid()) {
        // A folder that takes no new file may still hold a note that can be written.
        const bool folderRefuses = errno == EACCES || errno == EPERM || errno == EROFS;
        return previous && folderRefuses ? Replaced::InPlaceInstead : Replaced::CannotCreate;
    }
    if (!writeAll(file.fd(), bytes.data(), bytes.size()))
        throw WriteFailed();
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
        throw WriteFailed();
    if (temporaryName.empty() && !linkBeside(place, file.fd(), temporaryName))
        throw WriteFailed();
    if (::renameat(place.folder.fd(), temporaryName.c_str(), place.folder.fd(), place.name.c_str()) != 0) {
        if (errno == EBUSY && previous)
            return Replaced::InPlaceInstead; // the note is a mount point
        throw WriteFailed();
    }
    temporaryName.clear();
    if (!syncToDisk(place.folder.fd()) && errno != EBADF) // EBADF: a folder that may only be passed
        throw WriteFailed();
    return Replaced::Done;
}

// Rewrites the note in its own file, which keeps everything about it: its other names, its
// owner, its access, a mount on it. The old text stays in memory until the new one is on the
// disk and read back the same, and is written back when that fails.
void rewriteInPlace(const Previous &previous, std::string_view bytes)
{
    if (previous.status.st_size > inPlaceLimit)
        throw CannotCreate();
    // Through the descriptor that was checked: the same file, whatever took its name since.
    const std::string self = "/proc/self/fd/" + std::to_string(previous.file.fd());
    PosixFile file(::open(self.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!file.isValid())
        throw CannotCreate();
    std::string old(std::size_t(previous.status.st_size), '\0');
    if (!readAllAt(file.fd(), old.data(), old.size(), 0))
        throw CannotCreate();

    const auto writeWhole = [&file](std::string_view text) {
        return writeAllAt(file.fd(), text.data(), text.size(), 0) && ftruncate(file.fd(), off_t(text.size())) == 0 &&
               syncToDisk(file.fd());
    };
    std::string check(bytes.size(), '\0');
    if (writeWhole(bytes) && readAllAt(file.fd(), check.data(), check.size(), 0) && check == bytes)
        return;
    writeWhole(old);
    throw WriteFailed();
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

namespace fileseam {

struct NoteFile::Settled
{
    FilePlace place;

    // The settled place, settling it first where it is not yet; nullptr (errno set) when the name
    // cannot be followed, which settles nothing.
    static const FilePlace *of(NoteFile &note)
    {
        if (!note.m_settled) {
            FilePlace found;
            if (!locate(note.m_name, found))
                return nullptr;
            note.m_settled = std::make_unique<Settled>(Settled{std::move(found)});
        }
        return &note.m_settled->place;
    }
};

NoteFile::NoteFile(std::string name) : m_name(std::move(name)) {}
NoteFile::~NoteFile() = default;
NoteFile::NoteFile(NoteFile &&) noexcept = default;
NoteFile &NoteFile::operator=(NoteFile &&) noexcept = default;

bool NoteFile::read(std::size_t limit, std::string &bytes)
{
    const FilePlace *where = Settled::of(*this);
    struct stat status;
    PosixFile file = where ? PosixFile::openRegular(*where, O_RDONLY, status) : PosixFile();
    if (!file.isValid() || !file.lock(true))
        return false;
    bytes.resize(std::min<std::size_t>(std::size_t(status.st_size), limit));
    // Shorter than the size it had when opened: not the whole note.
    return readAllAt(file.fd(), bytes.data(), bytes.size(), 0);
}

NoteFile::Saved NoteFile::save(std::string_view bytes)
{
    try {
        const FilePlace *where = Settled::of(*this);
        if (!where)
            return Saved::CannotCreate;

        // The lock and the read-only rule guard the note that is there now; a missing note has none.
        std::optional<Previous> previous;
        struct stat status;
        if (PosixFile current = PosixFile::openRegular(*where, O_RDONLY, status); current.isValid()) {
            if (isReadOnly(status) || !current.lock(true))
                return Saved::CannotCreate;
            previous = Previous{std::move(current), status};
        } else if (errno != ENOENT) {
            return Saved::CannotCreate;
        }

        if (previous && keepsItsFile(*where, previous->status)) {
            rewriteInPlace(*previous, bytes);
            return Saved::Yes;
        }
        switch (replace(*where, previous, bytes)) {
        case Replaced::Done:
            return Saved::Yes;
        case Replaced::CannotCreate:
            return Saved::CannotCreate;
        case Replaced::InPlaceInstead:
            rewriteInPlace(*previous, bytes);
            return Saved::Yes;
        }
        return Saved::CannotCreate;
    } catch (const CannotCreate &) {
        return Saved::CannotCreate;
    } catch (const WriteFailed &) {
        return Saved::WriteFailed;
    }
}

struct TextFile::Handle
{
    PosixFile file;
};

TextFile::TextFile() = default;
TextFile::~TextFile() = default;

bool TextFile::isOpen() const
{
    return m_handle != nullptr;
}

int TextFile::openForReading(std::string_view name)
{
    close();
    struct stat status;
    PosixFile file = PosixFile::openRegular(std::string(name), O_RDONLY, status);
    if (!file.isValid())
        return ioerror::fromErrno(errno);
    // A file that is also another name's may be a link planted to a file its planter cannot write.
    if (status.st_nlink > 1)
        return ioerror::accessDenied;
    if (!file.lock(false))
        return ioerror::fromErrno(errno);
    m_handle = std::make_unique<Handle>(Handle{std::move(file)});
    return 0;
}

int TextFile::openForWriting(std::string_view name)
{
    close();
    // No O_TRUNC: the file may only be cut once its lock is ours.
    struct stat status;
    PosixFile file = PosixFile::openRegular(std::string(name), O_WRONLY | O_CREAT, status);
    if (!file.isValid())
        return ioerror::fromErrno(errno);
    if (isReadOnly(status) || status.st_nlink > 1)
        return ioerror::accessDenied;
    if (!file.lock(true) || ftruncate(file.fd(), 0) != 0)
        return ioerror::fromErrno(errno);
    m_handle = std::make_unique<Handle>(Handle{std::move(file)});
    return 0;
}

std::ptrdiff_t TextFile::read(char *buffer, std::size_t size, int &error)
{
    if (!m_handle) {
        error = EBADF;
        return -1;
    }
    ssize_t got;
    do {
        got = ::read(m_handle->file.fd(), buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        error = ioerror::fromErrno(errno);
    return got;
}

int TextFile::write(std::string_view bytes)
{
    if (!m_handle)
        return EBADF;
    return writeAll(m_handle->file.fd(), bytes.data(), bytes.size()) ? 0 : ioerror::fromErrno(errno);
}

int TextFile::close()
{
    if (!m_handle)
        return 0;
    const bool closed = m_handle->file.close();
    const int error = closed ? 0 : ioerror::fromErrno(errno);
    m_handle.reset();
    return error;
}

} // namespace fileseam
