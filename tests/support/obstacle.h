// SPDX-License-Identifier: MIT
#pragma once

// One fixture for "an obstacle in place of a file": the ways a file name can be taken by
// something the program must not or cannot read or write, each set up as a user's machine can
// have it, for root as well. Every test of a file operation runs the same obstacles and says
// what each must give there.

#include "support/scratch.h"

#include <QFile>
#include <QMetaType>

#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

enum class Obstacle {
    Missing,
    Fifo,          // would block an open for reading until a writer comes
    EndlessDevice, // a link to a character device that reads zeros for ever
    Socket,
    Directory,
    DanglingLink, // a link to a file that does not exist
    LinkLoop,
    Unreadable, // no read permission; root reads it all the same
    ReadOnly,   // no write bit at all: read-only for root too
    Locked,     // another program holds an exclusive lock
    ReaderLock, // another program reads it under a shared lock
};
Q_DECLARE_METATYPE(Obstacle)

inline const char *obstacleName(Obstacle obstacle)
{
    switch (obstacle) {
    case Obstacle::Missing:
        return "missing";
    case Obstacle::Fifo:
        return "FIFO";
    case Obstacle::EndlessDevice:
        return "link to an endless device";
    case Obstacle::Socket:
        return "socket";
    case Obstacle::Directory:
        return "directory";
    case Obstacle::DanglingLink:
        return "dangling link";
    case Obstacle::LinkLoop:
        return "link loop";
    case Obstacle::Unreadable:
        return "unreadable";
    case Obstacle::ReadOnly:
        return "read-only, also for root";
    case Obstacle::Locked:
        return "locked by another program";
    case Obstacle::ReaderLock:
        return "being read by another program";
    }
    return "?";
}

// Sets the obstacle up in place of the file at path (relative to the working directory) while
// it lives. Where the obstacle is a file, it holds content.
class ObstacleInPlace
{
public:
    ObstacleInPlace(Obstacle obstacle, const QString &path, const QByteArray &content)
    {
        const QByteArray name = QFile::encodeName(path);
        switch (obstacle) {
        case Obstacle::Missing:
            break;
        case Obstacle::Fifo:
            QVERIFY2(mkfifo(name.constData(), 0666) == 0, "cannot make a FIFO");
            break;
        case Obstacle::EndlessDevice:
            // Root makes its own zero device beside the file: a program that wrongly replaced
            // the link's target must not hit the system's /dev.
            if (geteuid() == 0) {
                QVERIFY2(mknod((name + ".zero").constData(), S_IFCHR | 0666, makedev(1, 5)) == 0,
                         "cannot make a device node");
                QVERIFY(QFile::link(QFile::decodeName(name + ".zero"), path));
            } else {
                QVERIFY(QFile::link("/dev/zero", path));
            }
            break;
        case Obstacle::Socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            QVERIFY2(size_t(name.size()) < sizeof address.sun_path, "socket path too long");
            std::copy(name.begin(), name.end(), address.sun_path);
            m_socket = socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY2(m_socket >= 0 && bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0,
                     "cannot bind a socket");
            break;
        }
        case Obstacle::Directory:
            QVERIFY(QDir().mkdir(path));
            break;
        case Obstacle::DanglingLink:
            QVERIFY(QFile::link(path + ".gone", path));
            break;
        case Obstacle::LinkLoop:
            QVERIFY(QFile::link(path + ".loop", path));
            QVERIFY(QFile::link(path, path + ".loop"));
            break;
        case Obstacle::Unreadable:
            writeBytes(path, content);
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
            break;
        case Obstacle::ReadOnly:
            writeBytes(path, content);
            makeReadOnly(path);
            break;
        case Obstacle::Locked:
        case Obstacle::ReaderLock:
            writeBytes(path, content);
            m_lock.emplace(path, obstacle == Obstacle::Locked);
            break;
        }
    }
    ~ObstacleInPlace()
    {
        if (m_socket >= 0)
            close(m_socket);
    }
    ObstacleInPlace(const ObstacleInPlace &) = delete;
    ObstacleInPlace &operator=(const ObstacleInPlace &) = delete;

private:
    std::optional<ForeignLock> m_lock;
    int m_socket = -1;
};

// One named row per obstacle of the list, with the outcome each must give.
template <typename Outcome> void obstacleRows(std::initializer_list<std::pair<Obstacle, Outcome>> rows)
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<Outcome>("expected");
    for (const auto &[obstacle, expected] : rows)
        QTest::newRow(obstacleName(obstacle)) << obstacle << expected;
}

// What the note's load gives with each obstacle in the note's place: the failure's message, or
// "" where the note loads all the same. The file layer and the window's start check this one table.
inline void noteLoadRows()
{
    const QString cannotOpen = "Cannot open file kavor_l.dat";
    obstacleRows<QString>({
        {Obstacle::Missing, cannotOpen},
        {Obstacle::Fifo, cannotOpen},
        {Obstacle::EndlessDevice, cannotOpen},
        {Obstacle::Socket, cannotOpen},
        {Obstacle::Directory, cannotOpen},
        {Obstacle::DanglingLink, cannotOpen},
        {Obstacle::LinkLoop, cannotOpen},
        {Obstacle::Unreadable, cannotOpen},
        {Obstacle::Locked, cannotOpen},
        {Obstacle::ReaderLock, cannotOpen},
        {Obstacle::ReadOnly, ""}, // reading a read-only note is fine
    });
}

// Root reads every file whatever its permissions: where the obstacle is an unreadable file, root
// meets it as an ordinary user would, its effective uid dropped (and the working directory
// opened to that user) while the fixture lives.
class AsOrdinaryUserWhereNeeded
{
public:
    explicit AsOrdinaryUserWhereNeeded(Obstacle obstacle)
    {
        if (obstacle != Obstacle::Unreadable || geteuid() != 0)
            return;
        QVERIFY(chmod(".", 0777) == 0);
        QVERIFY2(seteuid(ordinaryUser) == 0, "cannot drop the effective uid");
        m_dropped = true;
    }
    ~AsOrdinaryUserWhereNeeded()
    {
        if (m_dropped && seteuid(0) != 0)
            qFatal("cannot take the effective uid back");
    }
    AsOrdinaryUserWhereNeeded(const AsOrdinaryUserWhereNeeded &) = delete;
    AsOrdinaryUserWhereNeeded &operator=(const AsOrdinaryUserWhereNeeded &) = delete;

    static constexpr uid_t ordinaryUser = 4242;

private:
    bool m_dropped = false;
};
