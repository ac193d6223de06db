// SPDX-License-Identifier: MIT
#pragma once

// Fixtures shared by the tests: a scratch working directory, file bytes, and ways to make
// file access fail the way a user's machine can, for root as well.

#include "core/errors.h"
#include "platform/posix/posixfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// A fresh directory that is the working directory for the fixture's lifetime.
class ScratchDir
{
public:
    ScratchDir() : m_previous(QDir::currentPath())
    {
        QVERIFY2(m_dir.isValid(), "cannot create a scratch directory");
        QDir::setCurrent(m_dir.path());
    }
    ~ScratchDir() { QDir::setCurrent(m_previous); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// A fresh state folder of the user's (XDG_STATE_HOME) while this lives, where a rewrite of the
// note in its own file keeps the copy of the old text when the note's folder takes no new file.
// owner: whose it is, for a test that saves as another user.
class StateFolder
{
public:
    explicit StateFolder(uid_t owner = geteuid(), gid_t group = getegid())
        : m_hadPrevious(qEnvironmentVariableIsSet("XDG_STATE_HOME")), m_previous(qgetenv("XDG_STATE_HOME"))
    {
        QVERIFY2(m_dir.isValid(), "cannot create a state folder");
        const QByteArray path = QFile::encodeName(m_dir.path());
        QVERIFY(::chown(path.constData(), owner, group) == 0 && ::chmod(path.constData(), 0700) == 0);
        qputenv("XDG_STATE_HOME", path);
    }
    ~StateFolder()
    {
        if (m_hadPrevious)
            qputenv("XDG_STATE_HOME", m_previous);
        else
            qunsetenv("XDG_STATE_HOME");
    }
    StateFolder(const StateFolder &) = delete;
    StateFolder &operator=(const StateFolder &) = delete;

    // The program's own folder in it.
    QString path() const { return m_dir.filePath(QStringLiteral("kavorinlumex")); }

    // What a rewrite left in it.
    QStringList files() const { return QDir(path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

private:
    QTemporaryDir m_dir;
    bool m_hadPrevious;
    QByteArray m_previous;
};

// The storage's bytes as Qt Test compares them, and Qt's bytes as the storage takes them.
inline QByteArray qbytes(const std::string &bytes)
{
    return QByteArray::fromStdString(bytes);
}

inline std::string_view bytesOf(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// The message of the exception the call raises, or "" when it raises none.
inline QString failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &failure) {
        return QString::fromStdString(failure.message());
    }
    return {};
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The file's bytes, or "<missing>" when it is not there.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// No write bit at all: read-only for every user, root included.
inline void makeReadOnly(const QString &path)
{
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
}

// A flock held through an open file description of its own, exactly as another program's.
class ForeignLock
{
public:
    ForeignLock(const QString &path, bool exclusive)
        : m_file(PosixFile::open(QFile::encodeName(path).toStdString(), O_RDONLY))
    {
        QVERIFY2(m_file.isValid() && m_file.lock(exclusive), "cannot take the foreign lock");
    }

private:
    PosixFile m_file;
};

// Writes to regular files fail with EFBIG past this many bytes while the fixture lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }

private:
    rlimit m_previous{};
};

// A directory nobody can create files in. Root ignores permission bits, so for root the
// directory becomes a read-only bind mount of itself.
class ReadOnlyDirectory
{
public:
    explicit ReadOnlyDirectory(const QString &path) : m_path(QFile::encodeName(path))
    {
        if (geteuid() != 0) {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
            return;
        }
        m_mounted = mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) == 0;
        QVERIFY2(m_mounted, "cannot bind-mount the scratch directory");
        QVERIFY2(mount(nullptr, m_path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0,
                 "cannot make the bind mount read-only");
        reenter(); // a working directory inside still points below the new mount
    }
    ~ReadOnlyDirectory()
    {
        if (m_mounted) {
            umount2(m_path.constData(), MNT_DETACH);
            reenter();
        } else
            QFile::setPermissions(QFile::decodeName(m_path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    void reenter()
    {
        if (QDir::currentPath() == QFile::decodeName(m_path))
            QDir::setCurrent(QFile::decodeName(m_path));
    }

    QByteArray m_path;
    bool m_mounted = false;
};

// A filesystem of a few kilobytes, full once they are written. Mounting needs root.
class SmallFilesystem
{
public:
    static bool available() { return geteuid() == 0; }

    explicit SmallFilesystem(const QString &path, int kilobytes) : m_path(QFile::encodeName(path))
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        m_mounted = mount("tmpfs", m_path.constData(), "tmpfs", 0, options.constData()) == 0;
        QVERIFY2(m_mounted, "cannot mount a tmpfs");
    }
    ~SmallFilesystem()
    {
        if (m_mounted)
            umount2(m_path.constData(), MNT_DETACH);
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

// The ways a save fails for reasons outside the program, each made as a user's machine can have
// it in the working directory, whose files are already written. Make it before the note is
// first loaded: the program keeps the folder it found the note in.
enum class SaveFault {
    ReadOnlyFileSystem, // neither a new file nor the note itself can be written
    SizeLimit,          // writes stop part-way (ulimit -f)
    DiskFull,           // a small file system, full before the new note fits
};

class SaveFaultInPlace
{
public:
    explicit SaveFaultInPlace(SaveFault fault)
    {
        const QString here = QDir::currentPath();
        switch (fault) {
        case SaveFault::ReadOnlyFileSystem:
            if (geteuid() != 0)
                QSKIP("a read-only mount needs root");
            m_readOnly.emplace(here);
            break;
        case SaveFault::SizeLimit:
            m_sizeLimit.emplace(1000);
            break;
        case SaveFault::DiskFull: {
            if (!SmallFilesystem::available())
                QSKIP("mounting a small file system needs root; the size limit covers the same failure");
            QList<std::pair<QString, QByteArray>> files;
            for (const QString &name : QDir().entryList(QDir::Files | QDir::Hidden))
                files.append({name, readBytes(name)});
            m_smallDisk.emplace(here, 48);
            QDir::setCurrent(here); // onto the new mount
            for (const auto &[name, bytes] : files)
                writeBytes(name, bytes);
            break;
        }
        }
        m_ready = true;
    }
    ~SaveFaultInPlace()
    {
        if (m_smallDisk) {
            m_smallDisk.reset();
            QDir::setCurrent(QDir::currentPath());
        }
    }
    SaveFaultInPlace(const SaveFaultInPlace &) = delete;
    SaveFaultInPlace &operator=(const SaveFaultInPlace &) = delete;

    // ready - false when the fault could not be made here (the test was skipped or failed).
    bool ready() const { return m_ready && !QTest::currentTestFailed(); }

    // lift - the size limit ends here, so that the test itself can write again.
    void lift() { m_sizeLimit.reset(); }

private:
    bool m_ready = false;
    std::optional<ReadOnlyDirectory> m_readOnly;
    std::optional<FileSizeLimit> m_sizeLimit;
    std::optional<SmallFilesystem> m_smallDisk;
};
Q_DECLARE_METATYPE(SaveFault)
