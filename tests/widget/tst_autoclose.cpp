// SPDX-License-Identifier: MIT
#include "support/formfixture.h"
#include "support/obstacle.h"

#include <QFileInfo>

namespace {

// What a start with an obstacle in place of the setting file shows: its box and the check box.
struct StartOutcome
{
    // The one message the start is expected to show; a second box would fail the comparison too.
    QString error;
    bool ticked;
};

} // namespace

// Lets the type travel through a QVariant, which the test columns and QFETCH need. The macro has
// to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(StartOutcome)

// The auto-close box, the setting file and the timer, through the real window.
class TestAutoClose : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchDir> scratch;

    // Gives the raw bytes of the file, line ending included. A missing file reads as "<missing>",
    // so it cannot be confused with an empty one.
    static QByteArray setting() { return readBytes("Kavor_l.vyp"); }

    // A timer event, as the running timer delivers it.
    static void tick(WindowUnderTest &form) { form.tick(); }

private Q_SLOTS:
    // The tests use fixed relative file names, so each row gets a folder of its own and finds no
    // setting left by the row before.
    void init() { scratch = std::make_unique<ScratchDir>(); }
    void cleanup() { scratch.reset(); }

    void start_data()
    {
        // No value means that there is no setting file at all; an empty value means a file of zero
        // bytes. The first is reported at the start, the second is not.
        QTest::addColumn<std::optional<QByteArray>>("file");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QByteArray>("fileAfter");
        using Bytes = std::optional<QByteArray>;
        QTest::newRow("0: idle, file untouched")
            << Bytes("0\r\n") << false << false << QStringList() << QByteArray("0\r\n");
        QTest::newRow("empty: idle, no message") << Bytes("") << false << false << QStringList() << QByteArray("");
        QTest::newRow("blank lines only")
            << Bytes(" \r\n\r\n") << false << false << QStringList() << QByteArray(" \r\n\r\n");
        // Only the value 1 arms the timer, and arming rewrites the file. The rows that do not arm
        // leave it byte for byte as it was.
        QTest::newRow("1: armed and rewritten")
            << Bytes("1\r\n") << true << true << QStringList() << QByteArray("1\r\n");
        // Blank lines are skipped and the number ends at the space, so +01 is read as 1 and the
        // rest of the line is ignored. The rewrite then replaces the whole file with the short
        // form.
        QTest::newRow("+01 after blank lines, text after it: reduced to 1")
            << Bytes("\r\n\r\n+01 zav\xf8\xedt\r\n") << true << true << QStringList() << QByteArray("1\r\n");
        // The dollar sign marks a hexadecimal number. The file has no line ending before the start
        // and has one after it, which proves that it was rewritten.
        QTest::newRow("$1 arms") << Bytes("$1") << true << true << QStringList() << QByteArray("1\r\n");
        QTest::newRow("2 does not arm") << Bytes("2\r\n") << false << false << QStringList() << QByteArray("2\r\n");
        QTest::newRow("-1 does not arm") << Bytes("-1") << false << false << QStringList() << QByteArray("-1");
        // Hexadecimal digits may fill all 32 bits, so $80000000 is accepted, while the same amount
        // in decimal, 2147483648, is one above the largest signed 32-bit value and is refused in a
        // later row.
        QTest::newRow("$80000000 is valid and does not arm")
            << Bytes("$80000000") << false << false << QStringList() << QByteArray("$80000000");
        // Only the first 32 characters of the word count. Here they are all zeros and the 1 is the
        // 33rd, so the value is 0 and nothing is armed.
        QTest::newRow("33-character word counts 32 zeros")
            << Bytes(QByteArray(32, '0') + "1") << false << false << QStringList() << QByteArray(32, '0') + "1";
        // The byte 0x1A ends the text, so the 1 behind it is not seen and the file acts like an
        // empty one. The literal is split because a hexadecimal escape would otherwise take in the
        // digit that follows.
        QTest::newRow("0x1A first") << Bytes("\x1a"
                                             "1\r\n")
                                    << false << false << QStringList()
                                    << QByteArray("\x1a"
                                                  "1\r\n");
        // Text that is not a whole number is reported once and leaves the file alone, so the
        // faulty setting is still there after the start.
        QTest::newRow("x") << Bytes("x\r\n") << false << false << QStringList{"Invalid numeric input."}
                           << QByteArray("x\r\n");
        QTest::newRow("1.0") << Bytes("1.0") << false << false << QStringList{"Invalid numeric input."}
                             << QByteArray("1.0");
        QTest::newRow("2147483648") << Bytes("2147483648") << false << false << QStringList{"Invalid numeric input."}
                                    << QByteArray("2147483648");
        QTest::newRow("missing") << Bytes() << false << false << QStringList{"File not found."}
                                 << QByteArray("<missing>");
    }

    void start()
    {
        QFETCH(std::optional<QByteArray>, file);
        QFETCH(bool, ticked);
        QFETCH(bool, armed);
        QFETCH(QStringList, errors);
        QFETCH(QByteArray, fileAfter);
        writeStartFiles({QByteArray("note"), file});
        // The watcher must exist before the form, because the boxes of a failed start open while
        // the form is being constructed. The files have to be in place by then as well.
        ModalWatcher watcher;
        FormUnderTest form;
        QCOMPARE(watcher.texts(), errors);
        for (const SeenBox &box : watcher.boxes)
            QVERIFY2(!box.mainWindowVisible, "the error box came after the window");
        QCOMPARE(form->CheckBox1->isChecked(), ticked);
        QCOMPARE(form->Timer1->isActive(), armed);
        QCOMPARE(setting(), fileAfter);
        // A failed read leaves nothing open: the next rewrite works.
        form->CheckBox1->click();
        // A click turns the box over and writes its new state: a start that ticked it ends with 0,
        // any other with 1. After the "missing" row this click creates the file.
        QCOMPARE(setting(), ticked ? QByteArray("0\r\n") : QByteArray("1\r\n"));
    }

    void startFailures_data()
    {
        // The outcomes fall into two groups. Where the box ends up ticked, the 1 was read and only
        // the rewrite failed; where it does not, the reading itself failed.
        const StartOutcome notArmed{"File access denied.", false};
        obstacleRows<StartOutcome>({
            {Obstacle::ReadOnly, {"File access denied.", true}}, // read as 1, then the rewrite fails: chosen
            {Obstacle::ReaderLock, {"I/O error 11.", true}},
            {Obstacle::Missing, {"File not found.", false}},
            {Obstacle::DanglingLink, {"File not found.", false}},
            {Obstacle::LinkLoop, {"Invalid filename.", false}},
            {Obstacle::Locked, {"I/O error 11.", false}},
            {Obstacle::Fifo, notArmed},
            {Obstacle::EndlessDevice, notArmed},
            {Obstacle::Socket, notArmed},
            {Obstacle::Directory, notArmed},
            {Obstacle::Unreadable, notArmed},
        });
    }

    // Whatever has taken the setting file's place, the start reports it, never hangs, and does
    // not arm.
    void startFailures()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(StartOutcome, expected);
        // The setting file is left out here so that its place is free for the obstacle.
        writeStartFiles({QByteArray("note"), std::nullopt});
        ObstacleInPlace inPlace(obstacle, "Kavor_l.vyp", "1\r\n");
        // A check that fails inside the helper returns only from the helper, so the test has to
        // look for the failure itself and stop.
        if (QTest::currentTestFailed())
            return;
        // Must come before the form, so that the start already runs with these rights; root could
        // read and write past the permission bits.
        const AsOrdinaryUserWhereNeeded ordinaryUser(obstacle);

        ModalWatcher watcher;
        FormUnderTest form;
        QCOMPARE(watcher.texts(), QStringList{expected.error});
        QCOMPARE(form->CheckBox1->isChecked(), expected.ticked);
        QVERIFY2(!form->Timer1->isActive(), "a start whose rewrite failed must not close by itself");
        // Only a regular file that can be read has bytes to compare. It must still hold the old
        // setting, so a refused rewrite may not have emptied it first.
        if (QFileInfo("Kavor_l.vyp").isFile() && obstacle != Obstacle::Unreadable)
            QCOMPARE(setting(), QByteArray("1\r\n"));
    }

    void clicks_data()
    {
        QTest::addColumn<QByteArray>("start");
        // The nth entry is the content of the file after the nth click. The armed column holds for
        // the whole row, because a click changes the setting for the next start and neither starts
        // nor stops the running timer.
        QTest::addColumn<QList<QByteArray>>("filesAfterClicks");
        QTest::addColumn<bool>("armed");
        QTest::newRow("idle, chosen, idle")
            << QByteArray("0\r\n") << QList<QByteArray>{"1\r\n", "0\r\n", "1\r\n"} << false;
        QTest::newRow("armed, withdrawn, armed: the timer runs on")
            << QByteArray("1\r\n") << QList<QByteArray>{"0\r\n", "1\r\n", "0\r\n"} << true;
    }

    void clicks()
    {
        QFETCH(QByteArray, start);
        QFETCH(QList<QByteArray>, filesAfterClicks);
        QFETCH(bool, armed);
        writeStartFiles({QByteArray("note"), start});
        FormUnderTest form;
        showActive(form.get());
        for (const QByteArray &expected : filesAfterClicks) {
            form->CheckBox1->click();
            QCOMPARE(setting(), expected);
            QCOMPARE(form->Timer1->isActive(), armed);
        }
        form->CheckBox1->setFocus();
        QTest::keyClick(form->CheckBox1, Qt::Key_Space);
        // The space key must act like one more click. That undoes the last one, so the file is
        // back at the last entry but one: after 1, 0, 1 it holds 0.
        QCOMPARE(setting(), filesAfterClicks.at(filesAfterClicks.size() - 2));
    }

    void tickingCreatesAMissingFile()
    {
        writeStartFiles({QByteArray("note"), std::nullopt});
        ModalWatcher watcher;
        FormUnderTest form;
        QCOMPARE(watcher.texts(), QStringList{"File not found."});
        form->CheckBox1->click();
        QCOMPARE(setting(), QByteArray("1\r\n"));
        form->CheckBox1->click();
        QCOMPARE(setting(), QByteArray("0\r\n"));
        // The only box is still the one from the start; creating the file by a click is not
        // reported.
        QCOMPARE(watcher.boxes.size(), 1);
    }

    void failedRewriteOnClick_data()
    {
        const QString denied = "File access denied.";
        obstacleRows<QString>({
            {Obstacle::ReadOnly, denied},
            {Obstacle::Fifo, denied},
            {Obstacle::EndlessDevice, denied},
            {Obstacle::Socket, denied},
            {Obstacle::Directory, denied},
            {Obstacle::LinkLoop, "Invalid filename."},
            {Obstacle::Locked, "I/O error 11."},
            {Obstacle::ReaderLock, "I/O error 11."},
        });
    }

    void failedRewriteOnClick()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(QString, expected);
        writeStartFiles({QByteArray("note"), QByteArray("0\r\n")});
        FormUnderTest form;
        // The form has started with a good file, so the only error comes from the click. The file
        // is removed because the obstacle goes to the same path.
        QVERIFY(QFile::remove("Kavor_l.vyp"));
        ObstacleInPlace inPlace(obstacle, "Kavor_l.vyp", "0\r\n");
        if (QTest::currentTestFailed())
            return;
        ModalWatcher watcher;
        form->CheckBox1->click();
        QCOMPARE(watcher.texts(), QStringList{expected});
        QVERIFY2(form->CheckBox1->isChecked(), "the box keeps its new state");
        // The box is now ticked while the file still says 0; the two differ until a later rewrite
        // succeeds.
        if (QFileInfo("Kavor_l.vyp").isFile())
            QCOMPARE(setting(), QByteArray("0\r\n"));
    }

    // A file size limit makes the write at close fail; it is reported, and does not kill.
    void aFileSizeLimitOnClick()
    {
        writeStartFiles({QByteArray("note"), QByteArray("0\r\n")});
        FormUnderTest form;
        ModalWatcher watcher;
        {
            // The limit applies to the whole process, so the block ends it before the checks run
            // and anything else is written.
            FileSizeLimit limit(1);
            form->CheckBox1->click();
        }
        QCOMPARE(watcher.texts(), QStringList{"I/O error 27."});
        QVERIFY2(form->CheckBox1->isChecked(), "the box keeps its new state");
        // One byte of the three in "1\r\n" fits under the limit. The old content is already gone
        // by then, so the file holds neither the old line nor the whole new one.
        QCOMPARE(setting(), QByteArray("1"));
    }

    // The tick that cannot rewrite reports it and keeps the program and the timer going; the
    // ticks that come while its box is up wait for it, and one of them runs once it is closed.
    void failedRewriteAtTheTick()
    {
        writeStartFiles({QByteArray("note"), QByteArray("1\r\n")});
        FormUnderTest form;
        QVERIFY(form->Timer1->isActive());
        // Done only after the start, whose own rewrite has to succeed for the timer to be armed.
        makeReadOnly("Kavor_l.vyp");
        ModalWatcher watcher;
        watcher.whileOpen = [&](QMessageBox *) {
            // Without this return the second box would send ticks of its own, each round would
            // leave one more waiting, and the boxes would never end.
            if (watcher.boxes.size() > 1)
                return;
            tick(form);
            tick(form);
            QCOMPARE(watcher.boxes.size(), 1);
        };
        tick(form);
        // The first message is from the direct tick; the second is from the two ticks sent while
        // the box was open, which run as one. The extra parentheses keep the commas in the list
        // from splitting the macro's arguments.
        QCOMPARE(watcher.texts(), (QStringList{"File access denied.", "File access denied."}));
        QVERIFY(form->Timer1->isActive());
        tick(form);
        QCOMPARE(watcher.texts(), (QStringList{"File access denied.", "File access denied.", "File access denied."}));
        QCOMPARE(setting(), QByteArray("1\r\n"));
    }

    // A timer event before the ten seconds are up does nothing but ask for the rest.
    void anEarlyTimerEventWaits()
    {
        writeStartFiles({QByteArray("note"), QByteArray("1\r\n")});
        FormUnderTest form;
        // This makes an attempt to rewrite visible: if the early event acted like a due tick, the
        // rewrite would fail and a box would appear.
        makeReadOnly("Kavor_l.vyp");
        ModalWatcher watcher;
        // The signal is private to QTimer and cannot be emitted directly from here, so it is
        // invoked by name. Unlike tick(), this arrives right after the start, long before the time
        // is up.
        QVERIFY(QMetaObject::invokeMethod(form->Timer1, "timeout"));
        QCOMPARE(watcher.texts(), QStringList());
        QVERIFY(form->Timer1->isActive());
        // The timer must be set to what is left of the ten seconds: with 200 ms gone, about 9800
        // remain. The bound leaves a slow machine one second.
        QVERIFY2(form->Timer1->remainingTime() > 9000, qPrintable(QString::number(form->Timer1->remainingTime())));
    }
};

KAVORIN_WIDGET_TEST_MAIN(TestAutoClose)
#include "tst_autoclose.moc"
