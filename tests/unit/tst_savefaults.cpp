// SPDX-License-Identifier: MIT
#include "core/errors.h"
#include "storage/notefile.h"
#include "support/failingcalls.h"
#include "support/scratch.h"

#include <QRegularExpression>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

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
    // cannot be written or synced; its other name shares whatever it holds.
    void failureInPlaceLeavesPreviousNote_data()
    {
        QTest::addColumn<bool>("secondName");
        QTest::addColumn<QByteArray>("function");
        QTest::newRow("second name, writing fails") << true << QByteArray("pwrite");
        QTest::newRow("second name, the sync fails after the write") << true << QByteArray("fsync");
        QTest::newRow("folder takes no new file, writing fails") << false << QByteArray("pwrite");
        QTest::newRow("folder takes no new file, the sync fails") << false << QByteArray("fsync");
    }

    void failureInPlaceLeavesPreviousNote()
    {
        QFETCH(bool, secondName);
        QFETCH(QByteArray, function);
        ScratchDir scratch;
        writeBytes(notefile::fileName, previous);
        if (secondName)
            QVERIFY(link("kavor_l.dat", "other-name.dat") == 0);
        else
            failingcalls::refuseNewFiles();

        QCOMPARE(failureOfArmed(function, EIO), QString("Stream write error"));
        QCOMPARE(readBytes(notefile::fileName), previous);
        if (secondName)
            QCOMPARE(readBytes("other-name.dat"), previous);
        QStringList expectedFiles{notefile::fileName};
        if (secondName)
            expectedFiles.append("other-name.dat");
        expectedFiles.sort();
        QCOMPARE(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);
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

        const pid_t child = fork();
        QVERIFY2(child >= 0, "cannot fork");
        if (child == 0) {
            if (!unnamedFiles)
                failingcalls::refuseUnnamedTemporaryFiles();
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

private:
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
};

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
