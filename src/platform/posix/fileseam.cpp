// SPDX-License-Identifier: MIT
// The file seam on POSIX: the note's durable replacement and the setting file's descriptor, with
// the locks, the read-only rule and the link rules of platform/posix/posixfile.h.
#include "platform/fileseam.h"

#include "core/errors.h"
#include "platform/posix/posixfile.h"
#include "platform/posix/rewrite.h"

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

using Attributes = std::vector<std::pair<std::string, std::string>>;

// A file's extended attributes, the access ACL among them (system.posix_acl_access); nothing
// where they cannot be read.
std::optional<Attributes> extendedAttributes(int fd)
{
    Attributes attributes;
    std::string names;
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(attributes) : std::nullopt; // ENOTSUP: none on this file system
        names.resize(std::size_t(size));
        const ssize_t got = flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(std::size_t(got));
            break;
        }
        if (errno != ERANGE)
            return std::nullopt;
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
                return std::nullopt;
            value.resize(std::size_t(size));
            const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(std::size_t(got));
                break;
            }
            if (errno != ERANGE)
                return std::nullopt;
        }
        attributes.emplace_back(name, value);
    }
    return attributes;
}

// What a new file must carry to stand in for a note.
struct Access
{
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::optional<Attributes> attributes;
};

Access accessOf(int fd, const struct stat &status)
{
    return {status.st_uid, status.st_gid, mode_t(status.st_mode & 07777), extendedAttributes(fd)};
}

// What the note is: the file its first load or save found, or the one its last save left.
struct Identity
{
    dev_t device;
    ino_t file;
    nlink_t links;
    Access access;

    static Identity of(int fd, const struct stat &status)
    {
        return {status.st_dev, status.st_ino, status.st_nlink, accessOf(fd, status)};
    }

    // That very file, with the names it had then; anything else is another file.
    bool is(const struct stat &status) const
    {
        return status.st_dev == device && status.st_ino == file && status.st_nlink == links;
    }
};

// The new note gets exactly what the note had: owner and group, extended attributes and ACL (and
// none that the folder's default ACL gave it), then the mode, special bits included, which a
// change of owner clears. False where any of it cannot be given: that would widen access.
bool carryAccess(int fd, const Access &access)
{
    if (!access.attributes || fchown(fd, access.owner, access.group) != 0)
        return false;
    const std::optional<Attributes> given = extendedAttributes(fd);
    if (!given)
        return false;
    for (const auto &attribute : *given) {
        const std::string &name = attribute.first;
        const bool kept = std::any_of(access.attributes->begin(), access.attributes->end(),
                                      [&](const auto &entry) { return entry.first == name; });
        if (!kept && fremovexattr(fd, name.c_str()) != 0)
            return false;
    }
    for (const auto &[name, value] : *access.attributes) {
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return fchmod(fd, access.mode) == 0;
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

enum class Replaced {
    Done,
    CannotCreate,
    NotByANewFile, // the folder takes no new file, the access cannot be carried, or the name is a mount point
};

// Writes the new note beside the old one and renames it over the name; the folder is synced after
// the rename, so that a save that returns is on the disk. The new file carries access, or, for a
// first note, the mode any new file of the user's gets. made receives what the note is then.
Replaced replace(const FilePlace &place, const Access *access, std::string_view bytes, std::optional<Identity> &made)
{
    TemporaryName temporary(place);
    std::string &temporaryName = temporary.name;
    PosixFile file = createBeside(place, temporaryName);
    if (!file.isValid()) {
        const bool folderRefuses = errno == EACCES || errno == EPERM || errno == EROFS;
        return folderRefuses ? Replaced::NotByANewFile : Replaced::CannotCreate;
    }
    if (!writeAll(file.fd(), bytes.data(), bytes.size()))
        throw WriteFailed();
    if (access ? !carryAccess(file.fd(), *access) : fchmod(file.fd(), 0666 & ~currentUmask()) != 0)
        return access ? Replaced::NotByANewFile : Replaced::CannotCreate;
    if (!syncToDisk(file.fd()))
        throw WriteFailed();
    if (temporaryName.empty() && !linkBeside(place, file.fd(), temporaryName))
        throw WriteFailed();
    if (::renameat(place.folder.fd(), temporaryName.c_str(), place.folder.fd(), place.name.c_str()) != 0) {
        if (errno == EBUSY)
            return Replaced::NotByANewFile;
        throw WriteFailed();
    }
    temporaryName.clear();
    if (!syncToDisk(place.folder.fd()) && errno != EBADF) // EBADF: a folder that may only be passed
        throw WriteFailed();
    struct stat status;
    if (fstat(file.fd(), &status) == 0)
        made = Identity::of(file.fd(), status);
    else
        made.reset();
    return Replaced::Done;
}

struct Folder
{
    bool othersWrite; // its group or others may write in it, or it is not the user's
    dev_t device;
};

Folder folderOf(const FilePlace &place)
{
    struct stat folder;
    if (fstat(place.folder.fd(), &folder) != 0)
        throw CannotCreate();
    return {(folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || folder.st_uid != geteuid(), folder.st_dev};
}

// The note's own file may be written where the note is the file that was settled: never a file
// with a second name in a folder others write to, whoever owns it, since that name may be a link
// planted to a file its planter cannot write.
bool mayRewriteInPlace(const Folder &folder, const struct stat &note)
{
    return !(note.st_nlink > 1 && folder.othersWrite);
}

// Notes that a new file cannot stand in for, known before one is tried: a note with a second
// name in a folder nobody else writes to (its other names should see the new text), a note
// another user owns (only root can give a new file away), and a mount point on another device.
bool keepsItsFile(const Folder &folder, const struct stat &note)
{
    const bool foreign = note.st_uid != geteuid() && geteuid() != 0;
    return (note.st_nlink > 1 && !folder.othersWrite) || foreign || note.st_dev != folder.device;
}

} // namespace

namespace fileseam {

struct NotePlace::Settled
{
    FilePlace place;
    bool looked = false;          // a load or save has found what is at the name
    std::optional<Identity> note; // what it found there, or nothing where no note was

    // The settled place, settling it first where it is not yet; nullptr (errno set) when the name
    // cannot be followed, which settles nothing.
    static Settled *of(NotePlace &note)
    {
        if (!note.m_settled) {
            FilePlace found;
            if (!locate(note.m_name, found))
                return nullptr;
            note.m_settled = std::make_unique<Settled>(Settled{std::move(found), false, std::nullopt});
        }
        return note.m_settled.get();
    }

    // The first look at the name decides what the note is: a regular file that could be opened
    // (held or not), or none where nothing is there. A load that finds a note where none was
    // known adopts it, since the user then sees its text; a save never does.
    void found(const PosixFile &file, const struct stat &status, bool byLoad)
    {
        if (looked && !(byLoad && !note))
            return;
        looked = true;
        if (file.isValid())
            note = Identity::of(file.fd(), status);
    }
};

NotePlace::NotePlace(std::string name) : m_name(std::move(name)) {}
NotePlace::~NotePlace() = default;
NotePlace::NotePlace(NotePlace &&) noexcept = default;
NotePlace &NotePlace::operator=(NotePlace &&) noexcept = default;

bool NotePlace::read(std::size_t limit, std::string &bytes)
{
    Settled *settled = Settled::of(*this);
    if (!settled)
        return false;
    struct stat status;
    PosixFile file = PosixFile::openRegular(settled->place, O_RDONLY, status);
    if (file.isValid() || errno == ENOENT)
        settled->found(file, status, true);
    if (!file.isValid() || !file.lock(true))
        return false;
    std::string oldText;
    if (finishUnfinishedRewrite(settled->place, file.fd(), status, oldText)) {
        bytes = oldText.substr(0, limit);
        return true;
    }
    if (fstat(file.fd(), &status) != 0)
        return false;
    bytes.resize(std::min<std::size_t>(std::size_t(status.st_size), limit));
    // Shorter than the size it had when opened: not the whole note.
    return readAllAt(file.fd(), bytes.data(), bytes.size(), 0);
}

NotePlace::Saved NotePlace::save(std::string_view bytes)
{
    try {
        Settled *settled = Settled::of(*this);
        if (!settled)
            return Saved::CannotCreate;
        const FilePlace &where = settled->place;

        // The lock and the read-only rule guard the file that is there now; a missing one has none.
        struct stat status;
        PosixFile current = PosixFile::openRegular(where, O_RDONLY, status);
        if (current.isValid()) {
            if (isReadOnly(status) || !current.lock(true))
                return Saved::CannotCreate;
        } else if (errno != ENOENT) {
            return Saved::CannotCreate;
        }
        settled->found(current, status, false);

        // Only the note itself is ever written; anything else at its name is replaced by a new
        // file with the note's access, and is otherwise left as it is.
        const bool isTheNote = current.isValid() && settled->note && settled->note->is(status);
        std::optional<Access> access = settled->note ? std::optional(settled->note->access) : std::nullopt;
        const Folder folder = folderOf(where);
        bool inPlace = false;
        if (isTheNote) {
            // A rewrite cut off earlier is finished first, so that its copy never stands for this text.
            std::string ignored;
            finishUnfinishedRewrite(where, current.fd(), status, ignored);
            if (fstat(current.fd(), &status) != 0)
                return Saved::CannotCreate;
            access = accessOf(current.fd(), status);
            inPlace = mayRewriteInPlace(folder, status) && keepsItsFile(folder, status);
        }
        if (!inPlace) {
            std::optional<Identity> made;
            switch (replace(where, access ? &*access : nullptr, bytes, made)) {
            case Replaced::Done:
                settled->note = std::move(made);
                return Saved::Yes;
            case Replaced::CannotCreate:
                return Saved::CannotCreate;
            case Replaced::NotByANewFile:
                if (!isTheNote || !mayRewriteInPlace(folder, status))
                    return Saved::CannotCreate;
                break;
            }
        }
        switch (rewriteInPlace(where, current.fd(), status, bytes)) {
        case Rewritten::Done:
            return Saved::Yes;
        case Rewritten::CannotCreate:
            return Saved::CannotCreate;
        case Rewritten::WriteFailed:
            return Saved::WriteFailed;
        }
        return Saved::CannotCreate;
    } catch (const CannotCreate &) {
        return Saved::CannotCreate;
    } catch (const WriteFailed &) {
        return Saved::WriteFailed;
    }
}

struct TextHandle::Handle
{
    PosixFile file;
};

TextHandle::TextHandle() = default;
TextHandle::~TextHandle() = default;

bool TextHandle::isOpen() const
{
    return m_handle != nullptr;
}

int TextHandle::openForReading(std::string_view name)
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

int TextHandle::openForWriting(std::string_view name)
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

std::ptrdiff_t TextHandle::read(char *buffer, std::size_t size, int &error)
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

int TextHandle::write(std::string_view bytes)
{
    if (!m_handle)
        return EBADF;
    return writeAll(m_handle->file.fd(), bytes.data(), bytes.size()) ? 0 : ioerror::fromErrno(errno);
}

int TextHandle::close()
{
    if (!m_handle)
        return 0;
    const bool closed = m_handle->file.close();
    const int error = closed ? 0 : ioerror::fromErrno(errno);
    m_handle.reset();
    return error;
}

} // namespace fileseam
