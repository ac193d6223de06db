// SPDX-License-Identifier: MIT
#include "platform/errors.h"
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
        QTest::newRow("flushing to the disk") << QByteArray("fdatasync") << EIO;
        QTest::newRow("linking the new file into the directory") << QByteArray("linkat") << EIO;
        QTest::newRow("putting the new note in place") << QByteArray("rename") << ENOSPC;
    }

    void failureAtEachStep()
    {
        QFETCH(QByteArray, function);
        QFETCH(int, errnoValue);
        ScratchDir scratch;
        writeBytes(notefile::fileName, previous);

        QString message;
        failingcalls::arm(function.constData(), errnoValue);
        try {
            notefile::save(notefile::fileName, "the new note, never written whole");
        } catch (const Exception &failure) {
            message = failure.message();
        }
        const int failures = failingcalls::failures();
        failingcalls::disarm();

        QVERIFY2(failures > 0, "the armed call was never made: the fault was not injected");
        QCOMPARE(message, QString("Stream write error"));
        QCOMPARE(readBytes(notefile::fileName), previous);
        QCOMPARE(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), QStringList{notefile::fileName});
    }

    // QSaveFile writes into an unnamed file (O_TMPFILE), syncs it, links it into the directory
    // (straight as the note when there is none yet, else under a temporary name) and renames
    // that over the note. Where the file system has no unnamed files, it creates the temporary
    // name first.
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
        QTest::newRow("after our sync") << true << false << QByteArray("fdatasync") << 1 << old << false;
        QTest::newRow("after QSaveFile's sync") << true << false << QByteArray("fdatasync") << 2 << old << false;
        QTest::newRow("after the link under a temporary name") << true << false << QByteArray("linkat") << 1 << old << true;
        QTest::newRow("after the rename") << true << false << QByteArray("rename") << 1 << whole << false;
        QTest::newRow("first save, after the write") << true << true << QByteArray("write") << 1 << none << false;
        QTest::newRow("first save, after the link as the note") << true << true << QByteArray("linkat") << 1 << whole << false;
        QTest::newRow("no unnamed files, after the write") << false << false << QByteArray("write") << 1 << old << true;
        QTest::newRow("no unnamed files, after the sync") << false << false << QByteArray("fdatasync") << 2 << old << true;
        QTest::newRow("no unnamed files, after the rename") << false << false << QByteArray("rename") << 1 << whole << false;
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
                notefile::save(notefile::fileName, next);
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
    const QByteArray previous = "previous note\r\n";
    const QByteArray next = "the new note,\r\nwhole or not at all\r\n";
};

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
