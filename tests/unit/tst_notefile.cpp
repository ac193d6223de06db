// SPDX-License-Identifier: MIT
#include "core/errors.h"
#include "core/linebreaks.h"
#include "storage/notefile.h"
#include "support/obstacle.h"

#include <QFileInfo>

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace {

// One mebibyte, far above the size of the notes that are loaded with it, so the limit never cuts a
// text under test. The test of the limit itself passes its own small value.
constexpr qsizetype readLimit = 1024 * 1024;

} // namespace

// Checks how a note travels between disk and memory: loading turns its line breaks into CR LF,
// saving writes the given bytes unchanged, and a failure of either surfaces as a message. Tests
// that touch the disk build a ScratchDir first, because the note's name is relative and must
// resolve inside that folder. A fresh NoteFile usually serves each load or save, so what one call
// leaves for the next is only what is on disk. Paired _data methods supply the rows that the test
// of the same name fetches by column name.
class TestNoteFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // CR LF counts as one break, and any other CR or LF is a break by itself. In "a\r\r\nb" the
    // first CR therefore stands alone and the next two bytes form a pair, which gives two breaks.
    void loadNormalizesLineBreaks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
        QTest::newRow("LF only") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("lone CR mid-line") << QByteArray("ab\rcd") << QByteArray("ab\r\ncd");
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb");
        QTest::newRow("CR CR LF is two breaks") << QByteArray("a\r\r\nb") << QByteArray("a\r\n\r\nb");
        QTest::newRow("final break kept") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("no final break added") << QByteArray("a\nb") << QByteArray("a\r\nb");
        QTest::newRow("final lone CR is one break") << QByteArray("a\r") << QByteArray("a\r\n");
        QTest::newRow("empty file") << QByteArray() << QByteArray();
        // The lengths are spelled out because a plain literal would end at the NUL. Each of the
        // two LFs gains a CR, so 5 bytes become 7.
        QTest::newRow("NUL is left for the memo to cut") << QByteArray("a\n\0b\n", 5) << QByteArray("a\r\n\0b\r\n", 7);
    }

    void loadNormalizesLineBreaks()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, text);
        ScratchDir scratch;
        writeBytes(notefile::fileName, file);
        QCOMPARE(qbytes(NoteFile(notefile::fileName).load(readLimit)), text);
        // Normalizing happens in memory only: a load must not rewrite the user's file.
        QCOMPARE(readBytes(notefile::fileName), file);
    }

    // A break counts the same wherever it falls, at either end of the note included.
    void lineBreaksCountWhereverTheyFall_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("text");
        // It holds 41 characters and no CR or LF. With positions up to 34, at least 7 characters
        // separate an inserted break from the final CR LF, so the two cannot merge.
        const QByteArray filler = "Zitra v 8:00 porada v zasedacce, kun upel";
        const QList<std::pair<QByteArray, QByteArray>> breaks = {
            {"\r\n", "\r\n"}, {"\n", "\r\n"}, {"\r", "\r\n"}, {"\n\r", "\r\n\r\n"}, {"\r\r\n", "\r\n\r\n"},
        };
        for (const auto &[in, out] : breaks) {
            for (int at = 0; at <= 34; ++at) {
                // Percent-encoding keeps control characters out of the row name: CR LF at 2 is
                // listed as "%0D%0A at 2".
                QTest::addRow("%s at %d", QByteArray(in).toPercentEncoding().constData(), at)
                    << filler.left(at) + in + filler.mid(at) + "\r\n"
                    << filler.left(at) + out + filler.mid(at) + "\r\n";
                // Here the break is the last thing in the note, so a final CR has no following
                // byte to be paired with. At 0 the note is nothing but the break.
                QTest::addRow("%s ending %d", QByteArray(in).toPercentEncoding().constData(), at)
                    << filler.left(at) + in << filler.left(at) + out;
            }
        }
    }

    void lineBreaksCountWhereverTheyFall()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, text);
        QCOMPARE(qbytes(linebreaks::normalize(bytes.toStdString())), text);
    }

    // A file far beyond what the memo can hold is not read whole: only the part that decides.
    void loadReadsNoMoreThanCanMatter()
    {
        ScratchDir scratch;
        writeBytes(notefile::fileName, QByteArray(100, 'x'));
        QCOMPARE(qbytes(NoteFile(notefile::fileName).load(100)).size(), 100);
        QVERIFY(QFile::resize(notefile::fileName, 2LL * 1024 * 1024 * 1024)); // sparse: costs no disk
        // One byte more than the limit comes back, which lets a caller tell a note that is too
        // long from one that just fits. Neither the x's nor the zeros of the hole contain a break,
        // so normalizing does not alter the count.
        QCOMPARE(qbytes(NoteFile(notefile::fileName).load(100)).size(), 101);
    }

    void everyUpperByteSurvivesLoadAndSave()
    {
        ScratchDir scratch;
        QByteArray bytes;
        // The counter is an int because an 8-bit one could not pass 0xff and end the loop. These
        // 128 bytes in a row are not valid UTF-8, so a decoding step on the way would change them.
        for (int byte = 0x80; byte <= 0xff; ++byte)
            bytes.append(char(byte));
        writeBytes(notefile::fileName, bytes);
        const QByteArray loaded = qbytes(NoteFile(notefile::fileName).load(readLimit));
        QCOMPARE(loaded, bytes);
        NoteFile(notefile::fileName).save(bytesOf(loaded));
        QCOMPARE(readBytes(notefile::fileName), bytes);
    }

    void saveWritesExactlyTheBytes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty gives 0 bytes") << QByteArray();
        QTest::newRow("placeholder") << QByteArray("Memo1\r\n");
        QTest::newRow("big note") << QByteArray(200000, 'x');
    }

    void saveWritesExactlyTheBytes()
    {
        QFETCH(QByteArray, text);
        ScratchDir scratch;
        // The old text is longer than the empty row's, so a save that failed to drop the old tail
        // would show.
        writeBytes(notefile::fileName, "old note");
        NoteFile(notefile::fileName).save(bytesOf(text));
        QCOMPARE(readBytes(notefile::fileName), text);
        // No temporary file may stay beside the note after a successful save, hidden ones
        // included.
        QCOMPARE(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), QStringList{notefile::fileName});
    }

    // A first note is made as any new file of the user's: 0666 less the umask.
    void saveCreatesMissingNote()
    {
        ScratchDir scratch;
        // The mask belongs to the whole process. It is fixed here so that 0666 less 022 gives
        // 0644, and put back before the checks, since a failed check returns at once.
        const mode_t previousMask = umask(022);
        NoteFile(notefile::fileName).save("Memo1\r\n");
        umask(previousMask);
        QCOMPARE(readBytes(notefile::fileName), QByteArray("Memo1\r\n"));
        struct stat status
        {
        };
        QVERIFY(stat(qPrintable(notefile::fileName), &status) == 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0644));
    }

    void saveKeepsPermissionsAndWritesThroughLink()
    {
        ScratchDir scratch;
        writeBytes("target.dat", "old");
        QVERIFY(QFile::setPermissions("target.dat", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(QFile::link("target.dat", notefile::fileName));
        NoteFile(notefile::fileName).save("new");
        QVERIFY2(QFileInfo(notefile::fileName).isSymLink(), "the link was replaced by a file");
        QCOMPARE(readBytes("target.dat"), QByteArray("new"));
        // The mask drops the 0x0700 bits, which describe the user running the test and not the
        // file's owner. What remains must be 0x6040, that is mode 0640.
        QCOMPARE(QFile::permissions("target.dat") & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    }

    void loadObstacles_data() { noteLoadRows(); }

    // Nothing but a regular file is read, and nothing in its place blocks the load.
    void loadObstacles()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(QString, expected);
        ScratchDir scratch;
        ObstacleInPlace inPlace(obstacle, notefile::fileName, "note");
        // A check that fails inside the helper's constructor leaves only that constructor, so the
        // test has to stop itself.
        if (QTest::currentTestFailed())
            return;
        // Declared after the obstacle, so it is destroyed first, before the obstacle and the
        // folder are cleaned up.
        const AsOrdinaryUserWhereNeeded ordinaryUser(obstacle);
        QCOMPARE(failureOf([] { qbytes(NoteFile(notefile::fileName).load(readLimit)); }), expected);
    }

    void saveObstacles_data()
    {
        // The expected text also selects the branch in saveObstacles: a message means that nothing
        // may change, an empty one that the note must now exist.
        const QString cannotCreate = "Cannot create file kavor_l.dat";
        obstacleRows<QString>({
            {Obstacle::Fifo, cannotCreate},
            {Obstacle::EndlessDevice, cannotCreate},
            {Obstacle::Socket, cannotCreate},
            {Obstacle::Directory, cannotCreate},
            {Obstacle::LinkLoop, cannotCreate},
            {Obstacle::Unreadable, cannotCreate},
            {Obstacle::ReadOnly, cannotCreate},
            {Obstacle::Locked, cannotCreate},
            {Obstacle::ReaderLock, cannotCreate},
            {Obstacle::Missing, ""},      // a save creates the note
            {Obstacle::DanglingLink, ""}, // and through a link, its target
        });
    }

    // A save refuses what is no regular note and leaves it exactly as it was.
    void saveObstacles()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(QString, expected);
        ScratchDir scratch;
        ObstacleInPlace inPlace(obstacle, notefile::fileName, "previous note");
        if (QTest::currentTestFailed())
            return;
        const AsOrdinaryUserWhereNeeded ordinaryUser(obstacle);
        // QDir::System is needed for FIFOs, sockets and broken links, which QDir otherwise leaves
        // out.
        const QStringList before = QDir().entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
        struct stat previous
        {
        };
        // lstat looks at the name itself, so a dangling or looping link counts as existing.
        const bool existed = lstat(qPrintable(notefile::fileName), &previous) == 0;

        QCOMPARE(failureOf([] { NoteFile(notefile::fileName).save("new note"); }), expected);
        if (!expected.isEmpty()) {
            struct stat now
            {
            };
            QVERIFY(lstat(qPrintable(notefile::fileName), &now) == 0);
            // The same inode shows that the entry was not replaced by a look-alike.
            QCOMPARE(now.st_ino, previous.st_ino);
            QCOMPARE(now.st_mode, previous.st_mode);
            QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::System | QDir::Hidden), before);
            // Only a regular file is read back, as opening a FIFO could block and a device may
            // never end.
            if (S_ISREG(now.st_mode) && obstacle != Obstacle::Unreadable)
                QCOMPARE(readBytes(notefile::fileName), QByteArray("previous note"));
        } else {
            // A save may succeed here only where there was nothing or a link, so a row that
            // wrongly expects success over a regular file fails.
            QVERIFY(!existed || S_ISLNK(previous.st_mode));
            QCOMPARE(readBytes(notefile::fileName), QByteArray("new note"));
        }
    }

    // Root saving another user's note leaves it theirs, mode included.
    void saveKeepsOwnerAndGroup()
    {
        if (geteuid() != 0)
            QSKIP("only root can give a file to another user");
        ScratchDir scratch;
        writeBytes(notefile::fileName, "their note");
        QVERIFY(chown(qPrintable(notefile::fileName), 65534, 65534) == 0);
        QVERIFY(chmod(qPrintable(notefile::fileName), 0600) == 0);
        // A file that root creates starts out as root's, so a save that replaces the note has to
        // pass on owner, group and mode.
        NoteFile(notefile::fileName).save("edited by root");
        struct stat status
        {
        };
        QVERIFY(stat(qPrintable(notefile::fileName), &status) == 0);
        QCOMPARE(status.st_uid, uid_t(65534));
        QCOMPARE(status.st_gid, gid_t(65534));
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
        QCOMPARE(readBytes(notefile::fileName), QByteArray("edited by root"));
    }

    // The message tells how far the save got: "Cannot create" before any text is written, "Stream
    // write error" once writing has begun.
    void failedSaveLeavesPreviousNoteWhole_data()
    {
        QTest::addColumn<SaveFault>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only file system") << SaveFault::ReadOnlyFileSystem << "Cannot create file kavor_l.dat";
        QTest::newRow("write stops part-way") << SaveFault::SizeLimit << "Stream write error";
        QTest::newRow("disk fills") << SaveFault::DiskFull << "Stream write error";
    }

    void failedSaveLeavesPreviousNoteWhole()
    {
        QFETCH(SaveFault, fault);
        QFETCH(QString, message);
        ScratchDir scratch;
        const QByteArray previous = "previous note\r\n";
        writeBytes(notefile::fileName, previous);
        // The fault comes after the previous note is written, or it would hit the setup as well.
        SaveFaultInPlace inPlace(fault);
        if (!inPlace.ready())
            return;

        // The result is kept and compared only after the fault is lifted, so the checks run under
        // normal conditions. The 65536 new bytes dwarf the 15 old ones, so a partial overwrite
        // could not pass unnoticed.
        const QString failure = failureOf([] { NoteFile(notefile::fileName).save(std::string(64 * 1024, 'n')); });
        inPlace.lift();
        QCOMPARE(failure, message);
        QCOMPARE(readBytes(notefile::fileName), previous);
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{notefile::fileName});
    }

    // The second save meets a note that the first one created, not one written by the test.
    void twoSavesInARowKeepTheLastText()
    {
        ScratchDir scratch;
        NoteFile(notefile::fileName).save("first");
        NoteFile(notefile::fileName).save("second");
        QCOMPARE(readBytes(notefile::fileName), QByteArray("second"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestNoteFile)
#include "tst_notefile.moc"
