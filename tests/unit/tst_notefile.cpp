#include "platform/errors.h"
#include "storage/notefile.h"
#include "support/scratch.h"

#include <QFileInfo>

#include <functional>

namespace {

constexpr qsizetype capacity = 1024 * 1024;

// The message of the exception the call raises, or "" when it raises none.
QString failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &failure) {
        return failure.message();
    }
    return {};
}

} // namespace

class TestNoteFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadNormalizesLineBreaksAndCutsAtNul_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
        QTest::newRow("LF only") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("lone CR mid-line") << QByteArray("ab\rcd") << QByteArray("ab\r\ncd");
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb");
        QTest::newRow("CR CR LF is two breaks") << QByteArray("a\r\r\nb") << QByteArray("a\r\n\r\nb");
        QTest::newRow("final break kept") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("no final break added") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
        QTest::newRow("empty file") << QByteArray() << QByteArray();
        QTest::newRow("NUL after first line") << QByteArray("first\r\n\0second", 15) << QByteArray("first\r\n");
        QTest::newRow("NUL first") << QByteArray("\0abc", 4) << QByteArray();
        QTest::newRow("LF before NUL still normalized") << QByteArray("a\n\0b\n", 5) << QByteArray("a\r\n");
    }

    void loadNormalizesLineBreaksAndCutsAtNul()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, text);
        ScratchDir scratch;
        writeBytes(notefile::fileName, file);
        QCOMPARE(notefile::load(notefile::fileName, capacity), text);
        QCOMPARE(readBytes(notefile::fileName), file);
    }

    void everyUpperByteSurvivesLoadAndSave()
    {
        ScratchDir scratch;
        QByteArray bytes;
        for (int byte = 0x80; byte <= 0xff; ++byte)
            bytes.append(char(byte));
        writeBytes(notefile::fileName, bytes);
        const QByteArray loaded = notefile::load(notefile::fileName, capacity);
        QCOMPARE(loaded, bytes);
        notefile::save(notefile::fileName, loaded);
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
        writeBytes(notefile::fileName, "old note");
        notefile::save(notefile::fileName, text);
        QCOMPARE(readBytes(notefile::fileName), text);
        QCOMPARE(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), QStringList{notefile::fileName});
    }

    void saveCreatesMissingNote()
    {
        ScratchDir scratch;
        notefile::save(notefile::fileName, "Memo1\r\n");
        QCOMPARE(readBytes(notefile::fileName), QByteArray("Memo1\r\n"));
    }

    void saveKeepsPermissionsAndWritesThroughLink()
    {
        ScratchDir scratch;
        writeBytes("target.dat", "old");
        QVERIFY(QFile::setPermissions("target.dat", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(QFile::link("target.dat", notefile::fileName));
        notefile::save(notefile::fileName, "new");
        QVERIFY2(QFileInfo(notefile::fileName).isSymLink(), "the link was replaced by a file");
        QCOMPARE(readBytes("target.dat"), QByteArray("new"));
        QCOMPARE(QFile::permissions("target.dat") & 0x7077,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing" << "Cannot open file kavor_l.dat";
        QTest::newRow("directory of that name") << "directory" << "Cannot open file kavor_l.dat";
        QTest::newRow("locked by another process") << "locked" << "Cannot open file kavor_l.dat";
        QTest::newRow("shared lock of a reader") << "shared" << "Cannot open file kavor_l.dat";
        QTest::newRow("no read permission") << "unreadable" << "Cannot open file kavor_l.dat";
        QTest::newRow("beyond the capacity") << "huge" << "Text exceeds memo capacity";
    }

    void loadFailures()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        ScratchDir scratch;
        std::optional<ForeignLock> lock;
        if (situation == "directory") {
            QVERIFY(QDir().mkdir(notefile::fileName));
        } else if (situation != "missing") {
            writeBytes(notefile::fileName, "note");
        }
        if (situation == "locked" || situation == "shared")
            lock.emplace(notefile::fileName, situation == "locked");
        if (situation == "unreadable") {
            if (geteuid() == 0)
                QSKIP("root reads every file");
            QVERIFY(QFile::setPermissions(notefile::fileName, QFile::WriteOwner));
        }
        if (situation == "huge") // sparse: costs no disk
            QVERIFY(QFile::resize(notefile::fileName, 2LL * 1024 * 1024 * 1024));

        QCOMPARE(failureOf([] { notefile::load(notefile::fileName, capacity); }), message);
    }

    void capacityIsInclusive()
    {
        ScratchDir scratch;
        writeBytes(notefile::fileName, QByteArray(100, 'x'));
        QCOMPARE(notefile::load(notefile::fileName, 100).size(), 100);
        QCOMPARE(failureOf([] { notefile::load(notefile::fileName, 99); }), QString("Text exceeds memo capacity"));
    }

    void failedSaveLeavesPreviousNoteWhole_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only note, also for root") << "read-only" << "Cannot create file kavor_l.dat";
        QTest::newRow("locked by another process") << "locked" << "Cannot create file kavor_l.dat";
        QTest::newRow("being read by another process") << "shared" << "Cannot create file kavor_l.dat";
        QTest::newRow("directory of that name") << "directory" << "Cannot create file kavor_l.dat";
        QTest::newRow("unwritable directory") << "unwritable-dir" << "Cannot create file kavor_l.dat";
        QTest::newRow("write stops part-way") << "size-limit" << "Stream write error";
        QTest::newRow("disk fills") << "disk-full" << "Stream write error";
    }

    void failedSaveLeavesPreviousNoteWhole()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        ScratchDir scratch;
        const QByteArray previous = "previous note\r\n";
        const QByteArray next(64 * 1024, 'n');
        QString directory = scratch.path();

        std::optional<SmallFilesystem> smallDisk;
        if (situation == "disk-full") {
            if (!SmallFilesystem::available())
                QSKIP("mounting a small filesystem needs root; the size-limit row covers the same failure");
            directory = scratch.file("small");
            QVERIFY(QDir().mkdir(directory));
            smallDisk.emplace(directory, 48);
        }
        const QString note = QDir(directory).filePath(notefile::fileName);
        if (situation == "directory")
            QVERIFY(QDir().mkdir(note));
        else
            writeBytes(note, previous);

        std::optional<ForeignLock> lock;
        std::optional<ReadOnlyDirectory> readOnlyDir;
        std::optional<FileSizeLimit> sizeLimit;
        if (situation == "read-only")
            makeReadOnly(note);
        if (situation == "locked" || situation == "shared")
            lock.emplace(note, situation == "locked");
        if (situation == "unwritable-dir")
            readOnlyDir.emplace(directory);
        if (situation == "size-limit")
            sizeLimit.emplace(1000);
        if (QTest::currentTestFailed())
            return;

        const QString failure = failureOf([&] { notefile::save(note, next); });
        sizeLimit.reset();
        QCOMPARE(failure, message);
        if (situation != "directory")
            QCOMPARE(readBytes(note), previous);
        QCOMPARE(QDir(directory).entryList(QDir::Files | QDir::Hidden).size(), situation == "directory" ? 0 : 1);
    }

    void twoSavesInARowKeepTheLastText()
    {
        ScratchDir scratch;
        notefile::save(notefile::fileName, "first");
        notefile::save(notefile::fileName, "second");
        QCOMPARE(readBytes(notefile::fileName), QByteArray("second"));
    }
};

QTEST_GUILESS_MAIN(TestNoteFile)
#include "tst_notefile.moc"
