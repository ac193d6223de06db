// SPDX-License-Identifier: MIT
#include "core/errors.h"
#include "storage/settingfile.h"
#include "storage/textfile.h"
#include "support/obstacle.h"

#include <QElapsedTimer>

#include <cerrno>

namespace {

// What reading the setting file gives: the flag, or the error number it raised.
struct Outcome
{
    int flag = 0;
    // Zero means the flag is valid. A positive value is the number the read raised, and -1 stands
    // for a failed read whose follow-up write failed too. No row expects -1, so that case always
    // fails the comparison.
    int error = 0;
    bool operator==(const Outcome &) const = default;
};

// QCOMPARE finds this overload by argument-dependent lookup, which is why it shares the namespace
// of Outcome. The test library frees the returned text with delete[], so it has to come from
// qstrdup.
char *toString(const Outcome &outcome)
{
    // A nonzero error hides the flag: {0, 106} prints as "error 106", {1, 0} as "flag 1".
    return qstrdup(outcome.error ? qPrintable(QString("error %1").arg(outcome.error))
                                 : qPrintable(QString("flag %1").arg(outcome.flag)));
}

// Reads the setting file as the start does. A failed read must not keep the file open: the
// rewrite that follows it would then find it locked by the program itself.
Outcome readSettingFile()
{
    try {
        // Gets here with a value only if nothing was raised, so the error is set to 0 by hand.
        return {settingfile::readFlag(), 0};
    } catch (const EInOutError &failure) {
        // This write is the probe for a file left open. It replaces the content of the setting
        // file, so a caller cannot look at the original bytes after a failed read.
        try {
            settingfile::writeFlag(false);
        } catch (const EInOutError &) {
            return {0, -1};
        }
        // The number comes from the first failure; a successful write does not change it.
        return {0, failure.errorCode};
    }
}

} // namespace

// Lets Outcome serve as a data column and be fetched by QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Outcome)

class TestTextFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each row. The pending number outlives the file object that set it, so a test that
    // expects an error must take it out with std::exchange, or it fails here.
    void cleanup() { QCOMPARE(ioerror::pending(), 0); }

    void readsTheFlag_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Outcome>("expected");
        const auto flag = [](int value) { return Outcome{value, 0}; };
        // 106 is the number for invalid numeric input. The flag stays 0 because the comparison
        // covers both fields.
        const Outcome invalid{0, 106};
        // Running out of text before any digit counts as 0 and not as an error, here and in the
        // row of blanks below.
        QTest::newRow("empty") << QByteArray() << flag(0);
        QTest::newRow("only blanks and line ends") << QByteArray(" \t\r\n \r\n\n") << flag(0);
        QTest::newRow("1 CR LF") << QByteArray("1\r\n") << flag(1);
        // Line ends are skipped like blanks until a word starts. The word is "+01", ended by the
        // blank, and the text behind it is not looked at.
        QTest::newRow("+01 after two blank lines, then text") << QByteArray("\r\n\r\n+01 zavřít\r\n") << flag(1);
        QTest::newRow("$1") << QByteArray("$1") << flag(1);
        QTest::newRow("$00000001") << QByteArray("$00000001") << flag(1);
        // Nine digits are accepted because the value still fits 32 bits. $100000000 further down
        // has nine digits as well, but its value is 2^32 and it is refused.
        QTest::newRow("leading zeros beyond 8 hex digits") << QByteArray("$000000001") << flag(1);
        QTest::newRow("0") << QByteArray("0\r\n") << flag(0);
        QTest::newRow("2") << QByteArray("2\r\n") << flag(2);
        QTest::newRow("-1") << QByteArray("-1\r\n") << flag(-1);
        // The word is judged as a whole: a valid start such as the 1 in "1.0" or "1x" does not
        // rescue it.
        QTest::newRow("1.0") << QByteArray("1.0\r\n") << invalid;
        QTest::newRow("x") << QByteArray("x\r\n") << invalid;
        QTest::newRow("1x") << QByteArray("1x") << invalid;
        QTest::newRow("sign alone") << QByteArray("-") << invalid;
        QTest::newRow("dollar alone") << QByteArray("$") << invalid;
        // A sign is accepted before decimal digits but not before the dollar.
        QTest::newRow("sign before dollar") << QByteArray("+$1") << invalid;
        QTest::newRow("2147483647") << QByteArray("2147483647") << flag(2147483647);
        QTest::newRow("2147483648") << QByteArray("2147483648") << invalid;
        // The lowest int is refused in decimal although it would fit. In hexadecimal the same
        // value is reachable, as the next row shows.
        QTest::newRow("-2147483648") << QByteArray("-2147483648") << invalid;
        // Hexadecimal fills all 32 bits and is then taken as signed, so $80000000 is the lowest
        // int and $FFFFFFFF is -1. The value is written as a subtraction because the literal
        // 2147483648 does not fit an int.
        QTest::newRow("$80000000") << QByteArray("$80000000") << flag(-2147483647 - 1);
        QTest::newRow("$FFFFFFFF") << QByteArray("$FFFFFFFF") << flag(-1);
        QTest::newRow("$ffffffff lower case") << QByteArray("$ffffffff") << flag(-1);
        QTest::newRow("$100000000") << QByteArray("$100000000") << invalid;
        // The word has 33 characters and just the first 32 are used. They are all zeros, so the
        // final 1 is lost and the flag is 0.
        QTest::newRow("32 zeros then 1") << QByteArray(32, '0') + "1\r\n" << flag(0);
        // The byte 0x1A ends the text, so the 1 behind it is never seen. The literal is split
        // because "\x1a1" would be read as one longer hexadecimal escape.
        QTest::newRow("0x1A before the number") << QByteArray("\x1a"
                                                              "1\r\n")
                                                << flag(0);
        // Here the end mark comes after the digit, so the word is "1" and the x does not make it
        // invalid.
        QTest::newRow("0x1A right after the number") << QByteArray("1\x1a"
                                                                   "x")
                                                     << flag(1);
        QTest::newRow("1, a blank and more text") << QByteArray("1 a pak text") << flag(1);
        QTest::newRow("1 and a lone LF, no line end") << QByteArray("1\nx") << flag(1);
        // The explicit length 5 counts the two control bytes, the tab, the blank and the digit.
        QTest::newRow("control codes skipped") << QByteArray("\x01\x02\t 1", 5) << flag(1);
        // The 1 is byte 128, the last of the first buffer, and the 2 is the first byte of the
        // next. A word cut at the refill would give 1 instead of 12.
        QTest::newRow("word across the 128-byte buffer") << QByteArray(127, ' ') + "12\r\n" << flag(12);
    }

    void readsTheFlag()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Outcome, expected);
        ScratchDir scratch;
        writeBytes(settingfile::fileName, bytes);
        // For the invalid rows this also proves that the file could be rewritten straight after
        // the failed read.
        QCOMPARE(readSettingFile(), expected);
    }

    // The file is head, then a hole of that many bytes (a sparse run of NULs, taking no disk),
    // then tail. Reading stops at the limit whatever lies beyond it.
    void readsOnlyUpToTheLimit_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("hole");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<Outcome>("expected");
        // The cast comes before the shift, since shifting a 32-bit int by 40 is undefined.
        constexpr qint64 terabyte = qint64(1) << 40;
        constexpr qint64 limit = TextFile::readLimit;
        const QByteArray blanksToTheLimit(limit, ' ');
        // The NULs of the hole are skipped like blanks. No digit turns up before the limit, so the
        // result is the same as for an empty file.
        QTest::newRow("a terabyte of hole") << QByteArray() << terabyte << QByteArray() << Outcome{0, 0};
        QTest::newRow("a terabyte of hole, then 1") << QByteArray() << terabyte << QByteArray("1\r\n") << Outcome{0, 0};
        QTest::newRow("1, then a terabyte of hole")
            << QByteArray("1") << terabyte << QByteArray("\r\n") << Outcome{1, 0};
        // The hole fills offsets 0 to limit - 1, which puts the 1 at offset limit, the first byte
        // that is not read.
        QTest::newRow("hole to the limit, then 1") << QByteArray() << limit << QByteArray("1") << Outcome{0, 0};
        // The 1 sits on the last byte that is read and the 2 just beyond. The limit acts as the
        // end of the file, so the word is "1" and not "12".
        QTest::newRow("hole to one byte before the limit, then 12")
            << QByteArray() << limit - 1 << QByteArray("12") << Outcome{1, 0};
        QTest::newRow("blanks beyond the limit, then 1") << blanksToTheLimit + "\r\n\r\n"
                                                         << qint64(0) << QByteArray("1\r\n") << Outcome{0, 0};
        QTest::newRow("blanks to one byte before the limit, then 12") << blanksToTheLimit.left(limit - 1) + "12\r\n"
                                                                      << qint64(0) << QByteArray() << Outcome{1, 0};
        // The limit does not hide an error: the x is the last byte read and still makes the word
        // invalid.
        QTest::newRow("blanks to one byte before the limit, then x")
            << blanksToTheLimit.left(limit - 1) + "x" << qint64(0) << QByteArray() << Outcome{0, 106};
        // The number is found at once, but no line end follows within the limit. Whatever passes
        // over the rest of the line has to stop there too.
        QTest::newRow("1, then two limits of text without CR")
            << "1 " + QByteArray(2 * limit, 'x') << qint64(0) << QByteArray() << Outcome{1, 0};
    }

    void readsOnlyUpToTheLimit()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, hole);
        QFETCH(QByteArray, tail);
        QFETCH(Outcome, expected);
        ScratchDir scratch;
        {
            // The inner block closes this handle before the read. Without it the tail could still
            // sit in the buffer of QFile and be missing from the file.
            QFile file(settingfile::fileName);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(head), head.size());
            // Growing the file leaves a gap without data behind the head. The error text is shown
            // because a filesystem may refuse a file of this size.
            QVERIFY2(file.resize(head.size() + hole), qPrintable(file.errorString()));
            // Resizing does not move the write position, so the tail would otherwise land at the
            // start of the hole.
            QVERIFY(file.seek(head.size() + hole));
            QCOMPARE(file.write(tail), tail.size());
        }
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(readSettingFile(), expected);
        // Decided in milliseconds; without the limit a terabyte takes hours.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString("took %1 ms").arg(clock.elapsed())));
    }

    void readObstacles_data()
    {
        // The expected value is the pending number after reset, with 0 for a file that opened. A
        // lock held by someone else has no number of its own and comes through as the plain errno
        // value.
        obstacleRows<int>({
            {Obstacle::Missing, 2},
            {Obstacle::Fifo, 5},
            {Obstacle::EndlessDevice, 5},
            {Obstacle::Socket, 5},
            {Obstacle::Directory, 5},
            {Obstacle::DanglingLink, 2},
            {Obstacle::LinkLoop, 3},
            {Obstacle::Unreadable, 5},
            {Obstacle::Locked, EWOULDBLOCK},
            {Obstacle::ReadOnly, 0},   // reading is fine
            {Obstacle::ReaderLock, 0}, // readers share the file
        });
    }

    // Nothing but a regular file is read, nothing in its place blocks, and the file is closed.
    void readObstacles()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(int, expected);
        ScratchDir scratch;
        ObstacleInPlace inPlace(obstacle, settingfile::fileName, "1\r\n");
        // A failed check inside the helper's constructor leaves just the constructor, so the test
        // has to stop itself here.
        if (QTest::currentTestFailed())
            return;
        // Declared after the obstacle and the scratch directory, so it is undone before either of
        // them is removed.
        const AsOrdinaryUserWhereNeeded ordinaryUser(obstacle);
        TextFile file;
        file.assign(settingfile::fileName);
        file.reset();
        // Reads the number and clears it in one step, as cleanup() demands zero.
        QCOMPARE(std::exchange(ioerror::pending(), 0), expected);
        QCOMPARE(file.isOpen(), expected == 0);
    }

    void messagesOfAFailedRead()
    {
        ScratchDir scratch;
        ObstacleInPlace fifo(Obstacle::Fifo, settingfile::fileName, {});
        try {
            settingfile::readFlag();
            // Reached if readFlag returned normally; without it a read that raises nothing would
            // pass the test unnoticed.
            QFAIL("no error raised");
        } catch (const EInOutError &failure) {
            QCOMPARE(failure.errorCode, 5);
            QCOMPARE(failure.message(), std::string("File access denied"));
        }
    }

    void pathThroughAFile()
    {
        ScratchDir scratch;
        writeBytes("file", "");
        TextFile file;
        file.assign(std::string("file/") + settingfile::fileName);
        file.reset();
        // A regular file stands where a directory is needed. The system reports ENOTDIR, which
        // maps to 3, while a file that is merely missing gives 2.
        QCOMPARE(std::exchange(ioerror::pending(), 0), 3);
    }

    void readersShareTheFile()
    {
        ScratchDir scratch;
        writeBytes(settingfile::fileName, "1\r\n");
        ForeignLock otherReader(settingfile::fileName, false);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(readSettingFile(), (Outcome{1, 0}));
    }

    // Follows the bytes on disk through the three steps: rewrite empties the file, write fills the
    // buffer, close brings the buffer to the file.
    void writesReachTheFileAtClose()
    {
        ScratchDir scratch;
        writeBytes(settingfile::fileName, "previous content");
        TextFile file;
        file.assign(settingfile::fileName);
        file.rewrite();
        QCOMPARE(readBytes(settingfile::fileName), QByteArray()); // cut to zero at once
        file.write("1\r\n");
        // Three bytes do not fill the buffer, so the file is still empty. An error of the disk can
        // therefore show up as late as close.
        QCOMPARE(readBytes(settingfile::fileName), QByteArray());
        file.close();
        QCOMPARE(ioerror::pending(), 0);
        QCOMPARE(readBytes(settingfile::fileName), QByteArray("1\r\n"));
    }

    void aFullBufferIsWrittenAtOnce()
    {
        ScratchDir scratch;
        TextFile file;
        file.assign(settingfile::fileName);
        file.rewrite();
        // Ten characters more than the buffer holds: the full buffer goes out during this call and
        // the ten left over wait for close.
        file.write(std::string(TextFile::bufferSize + 10, 'a'));
        QCOMPARE(readBytes(settingfile::fileName).size(), TextFile::bufferSize);
        file.close();
        QCOMPARE(readBytes(settingfile::fileName).size(), TextFile::bufferSize + 10);
    }

    void rewriteObstacles_data()
    {
        // Compared with reading, the read-only file and the one locked by a reader turn into
        // failures, while the missing file, the dangling link and the unreadable file turn into
        // successes.
        obstacleRows<int>({
            {Obstacle::Fifo, 5},
            {Obstacle::EndlessDevice, 5},
            {Obstacle::Socket, 5},
            {Obstacle::Directory, 5},
            {Obstacle::LinkLoop, 3},
            {Obstacle::ReadOnly, 5},
            {Obstacle::Locked, EWOULDBLOCK},
            {Obstacle::ReaderLock, EWOULDBLOCK},
            {Obstacle::Missing, 0},      // created
            {Obstacle::DanglingLink, 0}, // its target created
            {Obstacle::Unreadable, 0},   // writing needs no read permission
        });
    }

    // A rewrite refuses what is no regular file and leaves it as it was.
    void rewriteObstacles()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(int, expected);
        ScratchDir scratch;
        ObstacleInPlace inPlace(obstacle, settingfile::fileName, "1\r\n");
        if (QTest::currentTestFailed())
            return;
        struct stat before
        {
        };
        // lstat looks at a link itself and not at its target, so a link replaced by a file would
        // be noticed. For a missing file it fails and leaves the zeros, which does no harm because
        // that row expects success and skips the comparison.
        lstat(qPrintable(settingfile::fileName), &before);
        TextFile file;
        file.assign(settingfile::fileName);
        file.rewrite();
        QCOMPARE(std::exchange(ioerror::pending(), 0), expected);
        QCOMPARE(file.isOpen(), expected == 0);
        if (expected != 0) {
            struct stat after
            {
            };
            lstat(qPrintable(settingfile::fileName), &after);
            QCOMPARE(after.st_mode, before.st_mode);
            // Covers the read-only and the locked files. The old bytes must still be there, so a
            // rewrite may not cut the file before it knows that it holds the lock. Pipes and
            // devices are left out because reading them could block or never end.
            if (S_ISREG(after.st_mode))
                QCOMPARE(readBytes(settingfile::fileName), QByteArray("1\r\n"));
        }
        if (file.isOpen())
            file.close();
    }

    void rewriteInAnUnwritableDirectory()
    {
        ScratchDir scratch;
        ReadOnlyDirectory readOnly(scratch.path());
        if (QTest::currentTestFailed())
            return;
        TextFile file;
        file.assign(settingfile::fileName);
        file.rewrite();
        QCOMPARE(std::exchange(ioerror::pending(), 0), 5);
        QVERIFY(!file.isOpen());
    }

    void aWriteThatFailsAtCloseIsReported()
    {
        ScratchDir scratch;
        TextFile file;
        file.assign(settingfile::fileName);
        file.rewrite();
        // Stays in the buffer and raises nothing, which leaves the failure to close.
        file.write("1\r\n");
        {
            // Three bytes are waiting and one is allowed. The block ends the limit right after
            // close, before the results are checked.
            FileSizeLimit limit(1);
            file.close();
        }
        // The file counts as closed even though its last write failed.
        QVERIFY(!file.isOpen());
        QCOMPARE(std::exchange(ioerror::pending(), 0), EFBIG);
    }

    void aFullDiskAtCloseIsReported()
    {
        if (!SmallFilesystem::available())
            QSKIP("mounting a small filesystem needs root; the file size limit covers the same failure");
        ScratchDir scratch;
        QVERIFY(QDir().mkdir("small"));
        SmallFilesystem disk(scratch.file("small"), 4);
        // Uses up the space of the small disk. Creating the empty setting file still works
        // afterwards; its first data does not.
        writeBytes("small/filler", QByteArray(4096, 'f'));
        TextFile file;
        file.assign(std::string("small/") + settingfile::fileName);
        file.rewrite();
        QCOMPARE(ioerror::pending(), 0);
        file.write("1\r\n");
        file.close();
        QCOMPARE(std::exchange(ioerror::pending(), 0), ENOSPC);
        // The errno value 28 keeps its number and gets the general wording. The text "Disk full"
        // belongs to 101, which is not used here.
        QCOMPARE(ioerror::message(ENOSPC), std::string("I/O error 28"));
    }

    void stepsOnAClosedFileFail()
    {
        TextFile file;
        file.readLine();
        // The number has to be cleared between the two steps. An earlier error is kept, so the 103
        // of readLine would otherwise pass for that of close.
        QCOMPARE(std::exchange(ioerror::pending(), 0), 103);
        file.close();
        QCOMPARE(std::exchange(ioerror::pending(), 0), 103);
    }

    void aLaterSuccessKeepsTheEarlierError()
    {
        ScratchDir scratch;
        writeBytes(settingfile::fileName, "x y\r\n");
        TextFile file;
        file.assign(settingfile::fileName);
        file.reset();
        // Fails on "x" and sets 106. The two calls after it succeed and must not put the number
        // back to 0.
        file.readInteger();
        file.readLine();
        file.close();
        QCOMPARE(std::exchange(ioerror::pending(), 0), 106);
    }

    void errnoMapping_data()
    {
        QTest::addColumn<int>("errnoValue");
        QTest::addColumn<int>("number");
        // Several errno values share one number: 3 for a path that cannot be followed, 4 for too
        // many open files, 5 for refused access. The last two rows have no such number and pass
        // through unchanged.
        QTest::newRow("ENOENT") << ENOENT << 2;
        QTest::newRow("ENOTDIR") << ENOTDIR << 3;
        QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << 3;
        QTest::newRow("ELOOP") << ELOOP << 3;
        QTest::newRow("EMFILE") << EMFILE << 4;
        QTest::newRow("ENFILE") << ENFILE << 4;
        QTest::newRow("EACCES") << EACCES << 5;
        QTest::newRow("EPERM") << EPERM << 5;
        QTest::newRow("EISDIR") << EISDIR << 5;
        QTest::newRow("EROFS") << EROFS << 5;
        QTest::newRow("ENOSPC stays itself") << ENOSPC << 28;
        // The plain 11 is the Linux value of EWOULDBLOCK, and it is what users see in "I/O error
        // 11".
        QTest::newRow("EWOULDBLOCK stays itself") << EWOULDBLOCK << 11;
    }

    void errnoMapping()
    {
        QFETCH(int, errnoValue);
        QFETCH(int, number);
        QCOMPARE(ioerror::fromErrno(errnoValue), number);
    }

    void messages_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");
        // Qt Test stores a plain literal as a QString, so it fits the column without a conversion.
        QTest::newRow("2") << 2 << "File not found";
        QTest::newRow("3") << 3 << "Invalid filename";
        QTest::newRow("4") << 4 << "Too many open files";
        QTest::newRow("5") << 5 << "File access denied";
        QTest::newRow("100") << 100 << "Read beyond end of file";
        QTest::newRow("101") << 101 << "Disk full";
        QTest::newRow("106") << 106 << "Invalid numeric input";
        // A number without a text of its own is put into the general wording.
        QTest::newRow("other") << 28 << "I/O error 28";
    }

    void messages()
    {
        QFETCH(int, number);
        QFETCH(QString, message);
        QCOMPARE(QString::fromStdString(EInOutError(number).message()), message);
    }
};

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
