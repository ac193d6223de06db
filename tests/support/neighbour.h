// SPDX-License-Identifier: MIT
#pragma once

// A hostile neighbour: another user of the machine who shares a folder with the user and puts
// links and hard links in place of the program's files, at the moment a test chooses. Acting as
// another user and switching the system's link protection both need root; without it the tests
// skip.

#include "support/scratch.h"

#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#define SKIP_UNLESS_ROOT()                                                                                             \
    if (geteuid() != 0)                                                                                                \
        QSKIP("needs root: acts as other users and switches the system's link protection");

// Who makes a link. The others need no account: the kernel takes any number as a user's id.
enum class Someone {
    User,      // the one running the program
    Neighbour, // a member of the folder's group, or anyone at all in a world-writable folder
    Keeper,    // the owner of the shared group folder
};
Q_DECLARE_METATYPE(Someone)

namespace neighbour {
constexpr uid_t neighbourId = 4242;
constexpr uid_t keeperId = 4343;
constexpr gid_t sharedGroup = 4242; // the neighbour's and the keeper's group
// The user as an ordinary user: a member of the shared group, with a group of their own that
// the neighbour is not in.
constexpr uid_t userId = 4545;
constexpr gid_t userGroup = 4545;
constexpr gid_t otherGroup = 4646; // a group nobody here is in
} // namespace neighbour

// The test process as the ordinary user while this lives: effective ids and groups, which every
// thread of the process takes on, so that the program's own checks and the kernel's see no root.
class AsOrdinaryUser
{
public:
    AsOrdinaryUser()
    {
        const gid_t groups[] = {neighbour::userGroup, neighbour::sharedGroup};
        m_active = setgroups(std::size(groups), groups) == 0 && setresgid(-1, neighbour::userGroup, -1) == 0 &&
                   setresuid(-1, neighbour::userId, -1) == 0;
        QVERIFY2(m_active, std::strerror(errno));
    }
    ~AsOrdinaryUser()
    {
        const gid_t root = 0;
        [[maybe_unused]] const bool back =
            setresuid(-1, 0, -1) == 0 && setresgid(-1, 0, -1) == 0 && setgroups(1, &root) == 0;
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    bool m_active = false;
};

inline const char *someoneName(Someone who)
{
    switch (who) {
    case Someone::User:
        return "the user's";
    case Someone::Neighbour:
        return "the neighbour's";
    case Someone::Keeper:
        return "the folder keeper's";
    }
    return "?";
}

enum class FolderKind {
    Sticky,      // 1777, root's, like /tmp: anyone creates files, only a file's owner removes it
    SharedGroup, // 2775, the keeper's, in the shared group: no sticky bit, the kernel guards nothing
    Plain,       // 0755, the user's own: nobody else writes in it
};
Q_DECLARE_METATYPE(FolderKind)

inline const char *folderKindName(FolderKind kind)
{
    switch (kind) {
    case FolderKind::Sticky:
        return "sticky world-writable";
    case FolderKind::SharedGroup:
        return "setgid group-writable";
    case FolderKind::Plain:
        return "the user's own folder";
    }
    return "?";
}

// What must not change in a file the program is never to touch: which file the name holds, its
// owner, group and mode, and its bytes. "<missing>" when nothing is there.
inline QString fileState(const QString &path)
{
    struct stat status = {};
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("<missing>");
    QString bytes;
    for (const char byte : readBytes(path)) {
        if (byte >= 0x20 && byte < 0x7f)
            bytes += QLatin1Char(byte);
        else
            bytes += QStringLiteral("\\x%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("inode %1, owner %2:%3, mode %4, \"%5\"")
        .arg(status.st_ino)
        .arg(status.st_uid)
        .arg(status.st_gid)
        .arg(status.st_mode, 0, 8)
        .arg(bytes);
}

inline ino_t inodeOf(const QString &path)
{
    struct stat status = {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// A folder of the chosen kind, beside the scratch directory's other files, that is the working
// directory while it lives. The neighbour acts in it through a child process with the
// neighbour's ids.
class NeighbourFolder
{
public:
    NeighbourFolder(FolderKind kind, const QString &scratchPath)
        : m_kind(kind), m_path(scratchPath + QStringLiteral("/shared")), m_previous(QDir::currentPath())
    {
        // The others may pass through the scratch directory to the folder and to the files beside
        // it, and read nothing there they are not given.
        QVERIFY(::chmod(QFile::encodeName(scratchPath).constData(), 0711) == 0);
        const QByteArray path = QFile::encodeName(m_path);
        QVERIFY(mkdir(path.constData(), 0700) == 0);
        const auto [owner, group, mode] = ownership(kind);
        // The mode after the owner: chown may clear the set-group-ID bit.
        QVERIFY(::chown(path.constData(), owner, group) == 0 && ::chmod(path.constData(), mode) == 0);
        QDir::setCurrent(m_path);
    }
    ~NeighbourFolder() { QDir::setCurrent(m_previous); }
    NeighbourFolder(const NeighbourFolder &) = delete;
    NeighbourFolder &operator=(const NeighbourFolder &) = delete;

    QString path() const { return m_path; }

    // Whose files the user finds there. In a sticky folder the neighbour can swap only files of
    // their own, so there the neighbour left them, open to all.
    Someone filesOwner() const { return m_kind == FolderKind::Sticky ? Someone::Neighbour : Someone::User; }

    // A regular file of the files' owner holding bytes.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        writeBytes(name, bytes);
        if (filesOwner() == Someone::User)
            return;
        const QByteArray encoded = QFile::encodeName(name);
        QVERIFY(::chown(encoded.constData(), idOf(filesOwner()), groupOf(filesOwner())) == 0);
        QVERIFY(::chmod(encoded.constData(), 0666) == 0);
    }

    // A symbolic link to target, owned by owner, takes the name in one step: made beside it and
    // renamed over it. In the user's own folder nobody else can write: there the link is the
    // user's, given to its owner, as one left from a time the folder was open to them.
    void plantLink(Someone owner, const QString &name, const QString &target)
    {
        const QByteArray to = QFile::encodeName(target), at = QFile::encodeName(name), beside = at + ".planted";
        const auto plant = [&] { return symlink(to.constData(), beside.constData()) == 0 && renameOver(beside, at); };
        if (owner != Someone::User && m_kind == FolderKind::Plain) {
            QVERIFY2(plant() && lchown(at.constData(), idOf(owner), groupOf(owner)) == 0, std::strerror(errno));
            return;
        }
        act(owner, plant);
    }

    // A hard link to target takes the name. In a sticky folder nobody may rename a file of
    // another's, the linked one included: the name is freed first and the link made on it. The
    // kernel lets the neighbour link a file they cannot write only while protected_hardlinks is off.
    void plantHardLink(Someone maker, const QString &name, const QString &target)
    {
        QVERIFY2(maker == Someone::User || m_kind != FolderKind::Plain, "nobody else writes in the user's folder");
        const QByteArray from = QFile::encodeName(target), at = QFile::encodeName(name);
        act(maker, [&] {
            return (unlink(at.constData()) == 0 || errno == ENOENT) && link(from.constData(), at.constData()) == 0;
        });
    }

    // The neighbour's own file, open to all and with one name, takes the name in one step.
    void plantOwnFile(const QString &name, const QByteArray &bytes)
    {
        const QByteArray at = QFile::encodeName(name), beside = at + ".planted";
        act(Someone::Neighbour, [&] {
            const int fd = open(beside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            const bool made = fd >= 0 && write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() &&
                              fchmod(fd, 0666) == 0 && close(fd) == 0;
            return made && renameOver(beside, at);
        });
    }

private:
    struct Ownership
    {
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    static Ownership ownership(FolderKind kind)
    {
        switch (kind) {
        case FolderKind::Sticky:
            return {0, 0, 01777};
        case FolderKind::SharedGroup:
            return {neighbour::keeperId, neighbour::sharedGroup, 02775};
        case FolderKind::Plain:
            break;
        }
        return {geteuid(), getegid(), 0755};
    }

    static uid_t idOf(Someone who)
    {
        switch (who) {
        case Someone::Neighbour:
            return neighbour::neighbourId;
        case Someone::Keeper:
            return neighbour::keeperId;
        case Someone::User:
            break;
        }
        return geteuid();
    }
    static gid_t groupOf(Someone who) { return who == Someone::User ? getegid() : neighbour::sharedGroup; }

    static bool renameOver(const QByteArray &from, const QByteArray &to)
    {
        if (rename(from.constData(), to.constData()) == 0)
            return true;
        const int error = errno;
        unlink(from.constData());
        errno = error;
        return false;
    }

    // Runs step as who: the user in this process, anyone else in a child with their ids alone.
    template <typename Step> void act(Someone who, const Step &step)
    {
        if (who == Someone::User) {
            QVERIFY2(step(), std::strerror(errno));
            return;
        }
        const gid_t group = groupOf(who);
        const uid_t user = idOf(who);
        const pid_t child = fork();
        QVERIFY2(child >= 0, "cannot fork");
        if (child == 0) {
            // System calls only: the test process has threads.
            if (setgroups(1, &group) != 0 || setresgid(group, group, group) != 0 || setresuid(user, user, user) != 0)
                _exit(errno);
            _exit(step() ? 0 : errno);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        QVERIFY2(WIFEXITED(status), "the other user's process died");
        const QByteArray failure = QByteArray(someoneName(who)) + " step failed: " + std::strerror(WEXITSTATUS(status));
        QVERIFY2(WEXITSTATUS(status) == 0, failure.constData());
    }

    FolderKind m_kind;
    QString m_path;
    QString m_previous;
};

// The kernel's protected_symlinks and protected_hardlinks, both on or both off while it lives.
// They are put back as they were also when the test process ends without unwinding (the
// program's immediate exit): a guard process waits for this process's end of a pipe to close.
class SystemLinkProtection
{
public:
    explicit SystemLinkProtection(bool on)
    {
        QByteArray previous[std::size(files)];
        for (size_t i = 0; i < std::size(files); ++i) {
            previous[i] = readBytes(QString::fromLatin1(files[i]));
            QVERIFY2(previous[i] != "<missing>", files[i]);
        }
        int ends[2];
        QVERIFY(pipe2(ends, O_CLOEXEC) == 0);
        m_guard = fork();
        QVERIFY2(m_guard >= 0, "cannot fork");
        if (m_guard == 0) {
            close(ends[1]);
            char byte;
            while (read(ends[0], &byte, 1) < 0 && errno == EINTR) {
            }
            for (size_t i = 0; i < std::size(files); ++i)
                setTo(files[i], previous[i]);
            _exit(0);
        }
        close(ends[0]);
        m_parentEnd = ends[1];
        for (const char *file : files)
            QVERIFY2(setTo(file, on ? "1" : "0"), file);
    }
    ~SystemLinkProtection()
    {
        if (m_parentEnd >= 0)
            close(m_parentEnd);
        if (m_guard > 0) {
            while (waitpid(m_guard, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    SystemLinkProtection(const SystemLinkProtection &) = delete;
    SystemLinkProtection &operator=(const SystemLinkProtection &) = delete;

private:
    static constexpr const char *files[] = {"/proc/sys/fs/protected_symlinks", "/proc/sys/fs/protected_hardlinks"};

    static bool setTo(const char *file, const QByteArray &value)
    {
        const int fd = open(file, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool written = write(fd, value.constData(), size_t(value.size())) == value.size();
        return close(fd) == 0 && written;
    }

    pid_t m_guard = -1;
    int m_parentEnd = -1;
};
