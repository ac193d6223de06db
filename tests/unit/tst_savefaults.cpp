// SPDX-License-Identifier: MIT
#include "core/errors.h"
#include "storage/notefile.h"
#include "support/failingcalls.h"
#include "support/scratch.h"

#include <QRegularExpression>

#include <cerrno>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The notes a new file cannot stand in for, each rewritten in its own file.
enum class Road {
    SecondName,           // a second name, in a folder only its owner writes to
    FolderTakesNoNewFile, // the copy goes to the state folder
    AnotherUsersNote,     // a colleague's note in a folder all may write to, saved by an ordinary user
};

const char *roadName(Road road)
{
    switch (road) {
    case Road::SecondName:
        return "second name";
    case Road::FolderTakesNoNewFile:
        return "folder takes no new file";
    case Road::AnotherUsersNote:
        return "another user's note";
    }
    return "?";
}

constexpr uid_t ordinaryUser = 4545;
constexpr uid_t colleague = 4242;

} // namespace

Q_DECLARE_METATYPE(Road)

// A save that fails at any step, down to the last system call, leaves the previous note whole
// and says so; a save that is killed between two steps leaves the previous note or the new one,
// whole, and at most one temporary file that holds the whole new note.
class TestSaveFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { failingcalls::disarm(); }

    void failureAtEachStep_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<int>("errnoValue");
        QTest::newRow("writing the new text: disk full") << QByteArray("write") << ENOSPC;
        QTest::newRow("writing the new text: I/O error") << QByteArray("write") << EIO;
        QTest::newRow("syncing the new file") << QByteArray("fsync") << EIO;
        QTest::newRow("linking the new file into the folder") << QByteArray("linkat") << EIO;
        QTest::newRow("putting the new note in place") << QByteArray("renameat") << ENOSPC;
    }

    void failureAtEachStep()
    {
        QFETCH(QByteArray, function);
        QFETCH(int, errnoValue);
        ScratchDir scratch;
        writeBytes(notefile::fileName, previous);

        const QString message = failureOfArmed(function, errnoValue);
        QCOMPARE(message, QString("Stream write error"));
        QCOMPARE(readBytes(notefile::fileName), previous);
        QCOMPARE(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), QStringList{notefile::fileName});
    }

    // A note rewritten in its own file (here one with a second name, in a folder only its owner
    // writes to, or in a folder that takes no new file) gets its old text back when the new one
    // cannot be written, cut to size or synced: at once, or, where writing the old text back
    // fails as well, at the next load, from the copy the rewrite made first. Its other name shares
    // whatever it holds, and no copy is left.
    void failureInPlaceLeavesPreviousNote_data()
    {
        QTest::addColumn<bool>("secondName");
        QTest::addColumn<QByteArray>("function");
        for (const bool secondName : {true, false}) {
            const char *road = secondName ? "second name" : "folder takes no new file";
            QTest::addRow("%s, making the copy fails", road) << secondName << QByteArray("write");
            QTest::addRow("%s, syncing the copy fails", road) << secondName << QByteArray("fsync");
            QTest::addRow("%s, writing the note fails", road) << secondName << QByteArray("pwrite");
            QTest::addRow("%s, cutting the note to size fails", road) << secondName << QByteArray("ftruncate");
        }
    }

    void failureInPlaceLeavesPreviousNote()
    {
        QFETCH(bool, secondName);
        QFETCH(QByteArray, function);
        ScratchDir scratch;
        StateFolder state;
        writeBytes(notefile::fileName, longPrevious);
        if (secondName)
            QVERIFY(link("kavor_l.dat", "other-name.dat") == 0);
        else
            failingcalls::refuseNewFiles();

        QCOMPARE(failureOfArmed(function, EIO), QString("Stream write error"));
        QCOMPARE(qbytes(NoteFile(notefile::fileName).load(1 << 20)), longPrevious);
        QCOMPARE(readBytes(notefile::fileName), longPrevious);
        if (secondName)
            QCOMPARE(readBytes("other-name.dat"), longPrevious);
        QStringList expectedFiles{notefile::fileName};
        if (secondName)
            expectedFiles.append("other-name.dat");
        expectedFiles.sort();
        QCOMPARE(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);
        QCOMPARE(state.files(), QStringList());
    }

    // A note that shrinks while it is read is not the whole note: the load fails, so that a later
    // save cannot write the shortened text over it.
    void noteThatShrinksWhileReadIsNotLoaded()
    {
        ScratchDir scratch;
        writeBytes(notefile::fileName, previous);
        failingcalls::endReadsAt(4);
        QString message;
        try {
            qbytes(NoteFile(notefile::fileName).load(1024));
        } catch (const Exception &failure) {
            message = QString::fromStdString(failure.message());
        }
        failingcalls::disarm();
        QCOMPARE(message, QString("Cannot open file kavor_l.dat"));
        QCOMPARE(readBytes(notefile::fileName), previous);
    }

    // The save writes into an unnamed file (O_TMPFILE), syncs it, links it into the folder under
    // a temporary name, renames that over the note and syncs the folder. Where the file system
    // has no unnamed files, it creates the temporary name first.
    void crashAtEachStep_data()
    {
        QTest::addColumn<bool>("unnamedFiles");
        QTest::addColumn<bool>("firstSave");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QByteArray>("expectedNote");
        QTest::addColumn<bool>("leavesTemporaryFile");

        const QByteArray old = previous, whole = next, none = "<missing>";
        QTest::newRow("after the write") << true << false << QByteArray("write") << 1 << old << false;
        QTest::newRow("after the new file's sync") << true << false << QByteArray("fsync") << 1 << old << false;
        QTest::newRow("after the link under a temporary name")
            << true << false << QByteArray("linkat") << 1 << old << true;
        QTest::newRow("after the rename") << true << false << QByteArray("renameat") << 1 << whole << false;
        QTest::newRow("after the folder's sync") << true << false << QByteArray("fsync") << 2 << whole << false;
        QTest::newRow("first save, after the write") << true << true << QByteArray("write") << 1 << none << false;
        QTest::newRow("first save, after the link") << true << true << QByteArray("linkat") << 1 << none << true;
        QTest::newRow("first save, after the rename") << true << true << QByteArray("renameat") << 1 << whole << false;
        QTest::newRow("no unnamed files, after the write") << false << false << QByteArray("write") << 1 << old << true;
        QTest::newRow("no unnamed files, after the sync") << false << false << QByteArray("fsync") << 1 << old << true;
        QTest::newRow("no unnamed files, after the rename")
            << false << false << QByteArray("renameat") << 1 << whole << false;
    }

    void crashAtEachStep()
    {
        QFETCH(bool, unnamedFiles);
        QFETCH(bool, firstSave);
        QFETCH(QByteArray, function);
        QFETCH(int, nth);
        QFETCH(QByteArray, expectedNote);
        QFETCH(bool, leavesTemporaryFile);
        ScratchDir scratch;
        if (!firstSave)
            writeBytes(notefile::fileName, previous);

        saveKilledAfter(function, nth, [&] {
            if (!unnamedFiles)
                failingcalls::refuseUnnamedTemporaryFiles();
        });
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(readBytes(notefile::fileName), expectedNote);
        QStringList leftovers = QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        leftovers.removeOne(notefile::fileName);
        qInfo("left in the directory besides the note: %s", qPrintable(leftovers.join(u' ')));
        QCOMPARE(leftovers.size(), leavesTemporaryFile ? 1 : 0);
        if (leavesTemporaryFile) {
            QVERIFY2(QRegularExpression("^kavor_l\\.dat\\.[A-Za-z0-9]{6}$").match(leftovers.first()).hasMatch(),
                     qPrintable(leftovers.first()));
            QCOMPARE(readBytes(scratch.file(leftovers.first())), next);
        }
    }

    // The rewrite in the note's own file makes a copy of the old text (write), syncs it and its
    // folder (fsync 1, 2), writes the new text over the note (pwrite), cuts it to size
    // (ftruncate), syncs it (fsync 3), removes the copy (unlinkat) and syncs that folder (fsync 4).
    // Killed after any step, the next load gives the old note or the new one, byte for byte, puts
    // that on the disk and leaves no copy; the note's other name holds the same.
    void crashInPlaceAtEachStep_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("newNoteWins");
        struct Step
        {
            const char *name;
            const char *function;
            int nth;
            bool newNoteWins;
        };
        const Step steps[] = {
            {"the copy written", "write", 1, false},         {"the copy synced", "fsync", 1, false},
            {"the copy's folder synced", "fsync", 2, false}, {"the new text written over the note", "pwrite", 1, false},
            {"the note cut to size", "ftruncate", 1, true},  {"the note synced", "fsync", 3, true},
            {"the copy removed", "unlinkat", 1, true},       {"the copy's removal synced", "fsync", 4, true},
        };
        for (const Road road : {Road::SecondName, Road::FolderTakesNoNewFile, Road::AnotherUsersNote}) {
            for (const Step &step : steps) {
                QTest::addRow("%s, killed after %s", roadName(road), step.name)
                    << road << QByteArray(step.function) << step.nth << step.newNoteWins;
            }
        }
    }

    void crashInPlaceAtEachStep()
    {
        QFETCH(Road, road);
        QFETCH(QByteArray, function);
        QFETCH(int, nth);
        QFETCH(bool, newNoteWins);
        if (road == Road::AnotherUsersNote && geteuid() != 0)
            QSKIP("giving the note to another user needs root");
        ScratchDir scratch;
        // Another user's note, open to all, in a folder all may write to: the user saves it in place.
        const bool asUser = road == Road::AnotherUsersNote;
        StateFolder state(asUser ? ordinaryUser : geteuid(), asUser ? ordinaryUser : getegid());
        writeBytes(notefile::fileName, longPrevious);
        if (road == Road::SecondName)
            QVERIFY(link("kavor_l.dat", "other-name.dat") == 0);
        if (asUser) {
            QVERIFY(chmod(".", 01777) == 0);
            QVERIFY(chown("kavor_l.dat", colleague, colleague) == 0 && chmod("kavor_l.dat", 0666) == 0);
        }

        saveKilledAfter(function, nth, [&] {
            if (asUser && (setresgid(ordinaryUser, ordinaryUser, ordinaryUser) != 0 ||
                           setresuid(ordinaryUser, ordinaryUser, ordinaryUser) != 0))
                _exit(2);
            if (road == Road::FolderTakesNoNewFile)
                failingcalls::refuseNewFiles();
        });
        if (QTest::currentTestFailed())
            return;
        const QByteArray onDisk = readBytes(notefile::fileName);
        qInfo("the note before the next load: %s", onDisk == next           ? "the new one"
                                                   : onDisk == longPrevious ? "the old one"
                                                                            : "a mix of both");

        // The next load is the user's, as the save was.
        const QByteArray expected = newNoteWins ? next : longPrevious;
        QByteArray loaded;
        if (asUser) {
            QVERIFY(setresgid(-1, ordinaryUser, -1) == 0 && setresuid(-1, ordinaryUser, -1) == 0);
            loaded = qbytes(NoteFile(notefile::fileName).load(1 << 20));
            QVERIFY(setresuid(-1, 0, -1) == 0 && setresgid(-1, 0, -1) == 0);
        } else {
            loaded = qbytes(NoteFile(notefile::fileName).load(1 << 20));
        }
        QCOMPARE(loaded, expected);
        QCOMPARE(readBytes(notefile::fileName), expected);
        if (road == Road::SecondName)
            QCOMPARE(readBytes("other-name.dat"), expected);
        QStringList leftovers = QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        leftovers.removeOne(notefile::fileName);
        leftovers.removeOne("other-name.dat");
        QCOMPARE(leftovers, QStringList());
        QCOMPARE(state.files(), QStringList());
    }

private:
    // A child saves the new note, prepared first, and dies right after the nth successful call of
    // the function; the test fails where it ended any other way.
    void saveKilledAfter(const QByteArray &function, int nth, const std::function<void()> &prepare)
    {
        const pid_t child = fork();
        QVERIFY2(child >= 0, "cannot fork");
        if (child == 0) {
            prepare();
            failingcalls::dieAfter(function.constData(), nth);
            try {
                NoteFile(notefile::fileName).save(bytesOf(next));
            } catch (...) {
            }
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == failingcalls::diedExitCode,
                 "the save ended without reaching the step it was to die after");
    }

    // The message of the save's failure while the function is armed to fail with errnoValue.
    QString failureOfArmed(const QByteArray &function, int errnoValue)
    {
        QString message;
        failingcalls::arm(function.constData(), errnoValue);
        try {
            NoteFile(notefile::fileName).save("the new note, never written whole");
        } catch (const Exception &failure) {
            message = QString::fromStdString(failure.message());
        }
        const int failures = failingcalls::failures();
        failingcalls::disarm();
        if (failures == 0)
            return "the armed call was never made: the fault was not injected";
        return message;
    }

    const QByteArray previous = "previous note\r\n";
    const QByteArray next = "the new note,\r\nwhole or not at all\r\n";
    // Longer than the new note: a rewrite cut off before the note is cut to size leaves a mix.
    const QByteArray longPrevious = "previous note, with a long second line\r\nStarý řádek 0001 0002 0003\r\n";
};

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
