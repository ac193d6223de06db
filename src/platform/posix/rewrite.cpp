// SPDX-License-Identifier: MIT
#include "platform/posix/rewrite.h"

#include "core/rewritecopy.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

// A note rewritten in its own file is held in memory meanwhile, twice; one this large is not.
constexpr off_t inPlaceLimit = 64 * 1024 * 1024;

// EINVAL: this file cannot be synced, which is no failure. EBADF: a folder that may only be
// passed through, which cannot be synced by any means.
bool syncToDisk(int fd)
{
    return fsync(fd) == 0 || errno == EINVAL || errno == EBADF;
}

rewritecopy::Identity identityOf(const struct stat &status)
{
    return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

// The user's state folder's path; empty where the user has no home to keep it in.
std::string stateFolderPath()
{
    if (const char *state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/kavorinlumex";
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const struct passwd *user = getpwuid(geteuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
        return {};
    return std::string(home) + "/.local/state/kavorinlumex";
}

// The user's state folder: created on demand, and used only while it is the user's own and
// nobody else may write in it.
PosixFile stateFolder(bool create)
{
    const std::string path = stateFolderPath();
    if (path.empty())
        return {};
    if (create) {
        for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            mkdir(path.substr(0, slash).c_str(), 0700);
        mkdir(path.c_str(), 0700);
    }
    PosixFile folder = PosixFile::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    struct stat status;
    if (!folder.isValid() || fstat(folder.fd(), &status) != 0 || status.st_uid != geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {};
    return folder;
}

// A second descriptor on the checked note, for writing: the same file, whatever took its name.
PosixFile openForWriting(int note)
{
    return PosixFile::open("/proc/self/fd/" + std::to_string(note), O_RDWR | O_NOCTTY);
}

bool readWhole(int fd, off_t size, std::string &bytes)
{
    bytes.assign(std::size_t(size), '\0');
    return readAllAt(fd, bytes.data(), bytes.size(), 0);
}

bool writeWhole(int fd, std::string_view text)
{
    return writeAllAt(fd, text.data(), text.size(), 0) && ftruncate(fd, off_t(text.size())) == 0 && syncToDisk(fd);
}

// The copy's name removed from its folder, and that made durable.
bool removeCopy(int folder, const std::string &name)
{
    return unlinkat(folder, name.c_str(), 0) == 0 && syncToDisk(folder);
}

// A copy made for this rewrite, removed again unless it must wait for the next load.
class CopyFile
{
public:
    CopyFile() = default;
    CopyFile(const CopyFile &) = delete;
    CopyFile &operator=(const CopyFile &) = delete;
    ~CopyFile()
    {
        if (m_keep || !file.isValid())
            return;
        file.close();
        removeCopy(folder.fd(), name);
    }

    // create - exclusively, never through a link, readable by the user alone: beside the note
    // where its folder takes a new file, else in the state folder.
    bool create(const FilePlace &place, const std::string &copyName)
    {
        name = copyName;
        constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
        for (const bool beside : {true, false}) {
            PosixFile at = beside ? PosixFile(fcntl(place.folder.fd(), F_DUPFD_CLOEXEC, 0)) : stateFolder(true);
            if (!at.isValid())
                continue;
            PosixFile created(::openat(at.fd(), name.c_str(), flags, 0600));
            if (created.isValid()) {
                folder = std::move(at);
                file = std::move(created);
                return true;
            }
        }
        return false;
    }

    // The old text stays with it: the next load puts it back.
    void keep() { m_keep = true; }

    // The rewrite is on the disk: the copy goes.
    void remove()
    {
        file.close();
        removeCopy(folder.fd(), name);
        m_keep = true;
    }

    PosixFile folder;
    PosixFile file;
    std::string name;

private:
    bool m_keep = false;
};

// A copy that the user or the note's owner made, for this note alone, and that shows nobody more
// than the note does.
bool trusted(const struct stat &copy, const struct stat &note)
{
    const mode_t wider = (copy.st_mode & 077) & ~(note.st_mode & 077);
    return S_ISREG(copy.st_mode) && copy.st_nlink == 1 && (copy.st_uid == geteuid() || copy.st_uid == note.st_uid) &&
           wider == 0;
}

} // namespace

Rewritten rewriteInPlace(const FilePlace &place, int note, const struct stat &status, std::string_view bytes)
{
    if (status.st_size > inPlaceLimit || bytes.size() > std::size_t(inPlaceLimit))
        return Rewritten::CannotCreate;
    PosixFile file = openForWriting(note);
    std::string old;
    if (!file.isValid() || !readWhole(file.fd(), status.st_size, old))
        return Rewritten::CannotCreate;

    CopyFile copy;
    if (!copy.create(place, rewritecopy::fileName(place.name, identityOf(status))))
        return Rewritten::CannotCreate;
    const std::string copyBytes = rewritecopy::make(identityOf(status), old, bytes);
    // Nothing of the note is touched before its old text is on the disk elsewhere.
    if (!writeAll(copy.file.fd(), copyBytes.data(), copyBytes.size()) || !syncToDisk(copy.file.fd()) ||
        !syncToDisk(copy.folder.fd()))
        return Rewritten::WriteFailed;

    std::string check;
    if (writeWhole(file.fd(), bytes) && readWhole(file.fd(), off_t(bytes.size()), check) && check == bytes) {
        copy.remove();
        return Rewritten::Done;
    }
    if (!writeWhole(file.fd(), old))
        copy.keep();
    return Rewritten::WriteFailed;
}

bool finishUnfinishedRewrite(const FilePlace &place, int note, const struct stat &status, std::string &oldText)
{
    const std::string name = rewritecopy::fileName(place.name, identityOf(status));
    for (const bool beside : {true, false}) {
        // Looked for before anything is opened: a load spends no descriptor where there is no copy.
        struct stat seen;
        if (beside ? fstatat(place.folder.fd(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0
                   : stateFolderPath().empty() ||
                         fstatat(AT_FDCWD, (stateFolderPath() + '/' + name).c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const PosixFile state = beside ? PosixFile() : stateFolder(false);
        const int folder = beside ? place.folder.fd() : state.fd();
        if (folder < 0)
            continue;
        PosixFile copy(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat copyStatus;
        if (!copy.isValid() || fstat(copy.fd(), &copyStatus) != 0 || !trusted(copyStatus, status) ||
            copyStatus.st_size > 2 * inPlaceLimit)
            continue;
        std::string copyBytes;
        if (!readWhole(copy.fd(), copyStatus.st_size, copyBytes))
            continue;
        const std::optional<rewritecopy::Copy> parsed = rewritecopy::parse(copyBytes);
        if (parsed && !(parsed->note == identityOf(status)))
            continue;
        if (!parsed) {
            // Cut off while the copy was made, before the note was touched.
            removeCopy(folder, name);
            continue;
        }
        // No rewrite leaves the note larger than this: such a note was written since.
        std::string current;
        if (status.st_size > inPlaceLimit || !readWhole(note, status.st_size, current))
            continue;
        if (rewritecopy::holdsWholeText(*parsed, current)) {
            removeCopy(folder, name);
            continue;
        }
        const PosixFile writable = openForWriting(note);
        if (writable.isValid() && writeWhole(writable.fd(), parsed->oldText)) {
            removeCopy(folder, name);
            continue;
        }
        oldText.assign(parsed->oldText);
        return true;
    }
    return false;
}
