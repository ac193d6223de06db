#include "platform/errors.h"
#include "storage/notefile.h"
#include "support/failingcalls.h"
#include "support/scratch.h"

#include <cerrno>

// A save that fails at any step, down to the last system call, leaves the previous note whole
// and says so.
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
        QTest::newRow("putting the new note in place") << QByteArray("rename") << ENOSPC;
    }

    void failureAtEachStep()
    {
        QFETCH(QByteArray, function);
        QFETCH(int, errnoValue);
        ScratchDir scratch;
        const QByteArray previous = "previous note\r\n";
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
};

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
