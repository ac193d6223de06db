// SPDX-License-Identifier: MIT
#include "support/formfixture.h"
#include "support/obstacle.h"

#include "core/linebreaks.h"
#include "ui/qt/cp1250qt.h"

#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

// The note in the window: loading at start, edit mode, saving and cancelling.
class TestNoteEdit : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchDir> scratch;

private Q_SLOTS:
    // Qt Test runs this before each data row and cleanup after it, so no row shares a ScratchDir
    // with another.
    void init() { scratch = std::make_unique<ScratchDir>(); }
    // Qt Test calls this after a failed row too. Without it, the assignment in init would
    // construct the new ScratchDir before the old one is destroyed.
    void cleanup() { scratch.reset(); }

    void startShowsTheNote()
    {
        // The bytes are Windows-1250: 0xf2 must come out as ň, 0xed as í and 0xec as ě. The second
        // line break is a bare LF, which the load has to turn into CR LF.
        writeStartFiles({QByteArray("Nezapome\xf2:\r\nzal\xedt kv\xectiny\nLF only"), QByteArray("0\r\n")});
        // The watcher has to exist before the form, because the note is loaded while the form is
        // being built and a box shown then would be missed.
        ModalWatcher watcher;
        FormUnderTest form;
        QCOMPARE(watcher.texts(), QStringList());
        QCOMPARE(form->Memo1->text(), QString("Nezapomeň:\r\nzalít květiny\r\nLF only"));
        QVERIFY(inNormalMode(form));
    }

    // The rows are shared with cancelWithAnObstacle, so the load at start and the one at Storno
    // must give the same message for the same obstacle.
    void startWithAnObstacle_data() { noteLoadRows(); }

    // A failed load is shown before the window, leaves the placeholder and skips the setting
    // file, even when it would arm the auto-close; a note that loads is shown and the setting file
    // read after it. Nothing in place of the note blocks the start.
    void startWithAnObstacle()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(QString, expected);
        // No note is written, which leaves its name free for the obstacle. The 1 in the setting
        // file makes a wrongly read setting visible as a checked box and a running timer.
        writeStartFiles({std::nullopt, QByteArray("1\r\n")});
        ObstacleInPlace inPlace(obstacle, "kavor_l.dat", "note");
        // A check that fails inside a helper returns only from that helper. The test therefore
        // asks Qt Test before going on, or it would examine a start without the obstacle.
        if (QTest::currentTestFailed())
            return;
        // Declared after the obstacle and before the form: locals are destroyed in reverse order,
        // so the form goes first, then this object, and the obstacle last.
        const AsOrdinaryUserWhereNeeded ordinaryUser(obstacle);

        ModalWatcher watcher;
        FormUnderTest form;
        QVERIFY(inNormalMode(form));
        // Checked before the two outcomes part, since the start must not rewrite the setting file
        // in either of them.
        QCOMPARE(readBytes("Kavor_l.vyp"), QByteArray("1\r\n"));
        // An empty message marks an obstacle that can still be read as a note. Its text is then
        // shown, and the 1 in the setting file arms the auto-close.
        if (expected.isEmpty()) {
            QCOMPARE(watcher.texts(), QStringList());
            QCOMPARE(form->Memo1->text(), QString("note"));
            QVERIFY(form->CheckBox1->isChecked());
            QVERIFY(form->Timer1->isActive());
            return;
        }
        QCOMPARE(watcher.texts(), QStringList{expected + "."}); // the box ends it with a full stop
        // Taking the first box is valid here because the comparison above leaves the function
        // unless there is exactly one.
        QVERIFY2(!watcher.boxes.first().mainWindowVisible, "the error box came after the window");
        QCOMPARE(form->Memo1->text(), QString("Memo1\r\n"));
        QVERIFY(!form->CheckBox1->isChecked());
        QVERIFY(!form->Timer1->isActive());
    }

    void aFailedLoadLeavesTheSettingFileUnread_data()
    {
        // An empty optional stands for a setting file that does not exist, as opposed to one with
        // unusable content.
        QTest::addColumn<std::optional<QByteArray>>("setting");
        QTest::newRow("setting file missing") << std::optional<QByteArray>();
        QTest::newRow("setting file not a number") << std::optional<QByteArray>("x\r\n");
    }

    // Only the note's box shows: a setting file that would give a box of its own is not read.
    void aFailedLoadLeavesTheSettingFileUnread()
    {
        QFETCH(std::optional<QByteArray>, setting);
        writeStartFiles({std::nullopt, setting});
        ModalWatcher watcher;
        FormUnderTest form;
        QCOMPARE(watcher.texts(), QStringList{"Cannot open file kavor_l.dat."});
        QVERIFY(!form->CheckBox1->isChecked());
        // For the row without a setting file the expected value is the text "<missing>",
        // readBytes' answer for an absent file, so the row also fails if the start creates one.
        QCOMPARE(readBytes("Kavor_l.vyp"), setting.value_or("<missing>"));
    }

    // A failed load does not lock the note: edit mode can still be entered, and a save creates the
    // file from whatever the memo holds, here the untouched placeholder.
    void savingThePlaceholderAfterAFailedStart()
    {
        writeStartFiles({std::nullopt, QByteArray("0\r\n")});
        ModalWatcher watcher;
        FormUnderTest form;
        form->BitBtn2->click();
        form->Button1->click();
        // The single message is the one from the start, so the save added no box of its own.
        QCOMPARE(watcher.texts(), QStringList{"Cannot open file kavor_l.dat."});
        QCOMPARE(readBytes("kavor_l.dat"), QByteArray("Memo1\r\n"));
        QVERIFY(inNormalMode(form));
    }

    void editTypeAndSave()
    {
        // The bare LF sits in a line the test never edits. It is still saved as CR LF, because the
        // memo holds the normalised text and the save writes all of it.
        writeStartFiles({QByteArray("a\nb"), QByteArray("0\r\n")});
        FormUnderTest form;
        // Key events and focusWidget depend on an active window, so the form is shown and
        // activated before either is used.
        showActive(form.get());
        form->BitBtn2->click();
        QVERIFY(inEditMode(form));
        QCOMPARE(QApplication::focusWidget(), form->Memo1); // the focus did not move
        form->Memo1->moveCursor(QTextCursor::End);
        QTest::keyClick(form->Memo1, Qt::Key_Return);
        typeText(form->Memo1, "Žluťoučký kůň");
        // In a Qt text edit Shift+Enter inserts a line separator character instead of a new
        // paragraph. The memo must still give it out as CR LF, like the plain Enter above.
        QTest::keyClick(form->Memo1, Qt::Key_Return, Qt::ShiftModifier);
        // Windows-1250 has no Ж and no emoji, so each becomes one question mark, although the
        // emoji takes two UTF-16 units. The euro sign exists there as 0x80 and stays.
        typeText(form->Memo1, "Ж😀€");
        // Checked before the save: the replacement happens on input, so the user sees what will be
        // stored.
        QCOMPARE(form->Memo1->text(), QString("a\r\nb\r\nŽluťoučký kůň\r\n??€"));
        form->Button1->click();
        QVERIFY(inNormalMode(form));
        QCOMPARE(readBytes("kavor_l.dat"), QByteArray("a\r\nb\r\n\x8elu\x9dou\xe8k\xfd k\xf9\xf2\r\n??\x80"));
        QCOMPARE(form->Memo1->text(), QString("a\r\nb\r\nŽluťoučký kůň\r\n??€")); // not read back
    }

    // Through the memo, not only the file layer: no byte may be turned into another on display.
    void everyByteSurvivesTheMemo()
    {
        QByteArray bytes;
        for (int byte = 1; byte <= 0xff; ++byte) {
            // CR and LF are kept out of this run because the load rewrites line breaks: a bare LF
            // would come back from the save as two bytes. A regular CR LF is added below instead.
            if (byte != '\r' && byte != '\n')
                bytes.append(char(byte));
        }
        // 0xa0 is the no-break space and 0xad the soft hyphen. QTextDocument's plain text turns a
        // no-break space into an ordinary one, so a memo read that way would save 0x20 here. The
        // missing final break also shows that none is appended.
        bytes += "\r\nsecond line\r\n\xa0\xad";
        writeStartFiles({bytes, QByteArray("0\r\n")});
        FormUnderTest form;
        form->BitBtn2->click();
        form->Button1->click();
        QCOMPARE(readBytes("kavor_l.dat"), bytes);
    }

    void pastedTextIsPlainAndStorable()
    {
        writeStartFiles({QByteArray(""), QByteArray("0\r\n")});
        FormUnderTest form;
        showActive(form.get());
        form->BitBtn2->click();
        // The clipboard takes ownership of this object in setMimeData, so the test must not delete
        // it.
        auto *mime = new QMimeData;
        mime->setText("řádek\r\nЖ😀");
        // Both formats are offered at once. Were the HTML preferred, the memo would hold "bold"
        // instead of the plain text.
        mime->setHtml("<b>bold</b>");
        QApplication::clipboard()->setMimeData(mime);
        form->Memo1->paste();
        QCOMPARE(form->Memo1->text(), QString("řádek\r\n??"));
    }

    void enterInTheMemo()
    {
        writeStartFiles({QByteArray("ab"), QByteArray("0\r\n")});
        FormUnderTest form;
        showActive(form.get());
        // A click on OK would end the process. It is disarmed first, so that a stray Enter shows
        // up in the spy's count and does not stop the whole run.
        keepOkFromExiting(form.get());
        QSignalSpy okClicks(form->BitBtn1, &QPushButton::clicked);
        QTest::keyClick(form->Memo1, Qt::Key_Return);
        QCOMPARE(form->Memo1->text(), QString("ab")); // read-only: nothing happens
        form->BitBtn2->click();
        form->Memo1->moveCursor(QTextCursor::End);
        QTest::keyClick(form->Memo1, Qt::Key_Return);
        QCOMPARE(form->Memo1->text(), QString("ab\r\n"));
        // The count covers both Enter presses, the one in the read-only memo and the one in edit
        // mode: neither may reach the OK button.
        QCOMPARE(okClicks.size(), 0);
    }

    void caretMovesByKeyboardInTheReadOnlyMemo_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("selects");
        QTest::newRow("Right") << QKeySequence(Qt::Key_Right) << 0 << 1 << false;
        QTest::newRow("Down") << QKeySequence(Qt::Key_Down) << 1 << 0 << false;
        // Each line is "line " plus a four-digit number, 5 + 4 = 9 characters, so End stops at
        // column 9.
        QTest::newRow("End") << QKeySequence(Qt::Key_End) << 0 << 9 << false;
        QTest::newRow("Ctrl+End, below the view")
            << QKeySequence(QKeySequence::MoveToEndOfDocument) << 199 << 9 << false;
        QTest::newRow("Shift+Down selects") << QKeySequence(QKeySequence::SelectNextLine) << 1 << 0 << true;
        // This row expects the caret to stay at 0, 0; the revision check in the test shows that
        // the document was not touched either.
        QTest::newRow("a letter types nothing") << QKeySequence(Qt::Key_A) << 0 << 0 << false;
    }

    // In normal mode the note cannot change, but the caret moves by keyboard, so that a long note
    // can be read to its end; so again after a round through edit mode.
    void caretMovesByKeyboardInTheReadOnlyMemo()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(bool, selects);
        QByteArray note;
        // Numbering from 1000 to 1199 keeps all lines equally long, so the expected columns do not
        // depend on the line reached.
        for (int i = 0; i < 200; ++i)
            note += QByteArray("line ") + QByteArray::number(1000 + i) + "\r\n";
        note.chop(2);
        writeStartFiles({note, QByteArray("0\r\n")});
        FormUnderTest form;
        showActive(form.get());
        // The second pass enters edit mode and leaves it by Storno, which must restore the same
        // read-only behaviour as after the start.
        for (const bool afterEditMode : {false, true}) {
            if (afterEditMode) {
                form->BitBtn2->click();
                form->Button2->click();
            }
            QVERIFY(inNormalMode(form));
            // Puts the caret back at the top for each pass; otherwise the second would start where
            // the first had left it.
            form->Memo1->moveCursor(QTextCursor::Start);
            // QTextDocument raises its revision on every content change, so an equal number
            // afterwards proves more than equal text: an edit that was made and reverted would
            // also be noticed.
            const int revision = form->Memo1->document()->revision();
            QTest::keySequence(form->Memo1, keys);
            const QTextCursor caret = form->Memo1->textCursor();
            QCOMPARE(caret.blockNumber(), line);
            QCOMPARE(caret.positionInBlock(), column);
            QCOMPARE(caret.hasSelection(), selects);
            // Both rectangles are in viewport coordinates. For Ctrl+End this holds only if the
            // view has scrolled down to the last line.
            QVERIFY2(form->Memo1->viewport()->rect().contains(form->Memo1->cursorRect()),
                     "the view does not follow the caret");
            QCOMPARE(form->Memo1->document()->revision(), revision);
            QCOMPARE(form->Memo1->text(), QString::fromLatin1(note));
        }
    }

    void cancelReloadsTheFile_data()
    {
        QTest::addColumn<QByteArray>("fileAtCancel");
        QTest::addColumn<QString>("memo");
        QTest::newRow("rewritten by another program") << QByteArray("new\r\ntext") << "new\r\ntext";
        QTest::newRow("unchanged file") << QByteArray("old") << "old";
        // The file has the same length as the typed text and differs only in its last letter, so
        // comparing sizes would wrongly keep the edit.
        QTest::newRow("as long as the edit, one letter apart")
            << QByteArray("typed but not saveD") << "typed but not saveD";
        // Here memo and file already agree, so there is nothing to replace, but Storno still has
        // to leave edit mode.
        QTest::newRow("the edit, saved by another program")
            << QByteArray("typed but not saved") << "typed but not saved";
    }

    void cancelReloadsTheFile()
    {
        QFETCH(QByteArray, fileAtCancel);
        QFETCH(QString, memo);
        writeStartFiles({QByteArray("old"), QByteArray("0\r\n")});
        FormUnderTest form;
        form->BitBtn2->click();
        form->Memo1->setPlainText("typed but not saved");
        // The file changes after the form has loaded "old", so the memo can only show this content
        // if Storno reads the disk again.
        writeBytes("kavor_l.dat", fileAtCancel);
        form->Button2->click();
        QCOMPARE(form->Memo1->text(), memo);
        QVERIFY(inNormalMode(form));
        // Storno only reads; the other program's bytes must still be there.
        QCOMPARE(readBytes("kavor_l.dat"), fileAtCancel);
    }

    void cancelWithNothingChangedKeepsCaretAndSelection()
    {
        writeStartFiles({QByteArray("first line\r\nsecond line"), QByteArray("0\r\n")});
        FormUnderTest form;
        form->BitBtn2->click();
        QTextCursor cursor = form->Memo1->textCursor();
        cursor.setPosition(3);
        // Anchor 3 and position 8 select five characters, "st li". Setting the text anew would
        // drop this selection, so its survival shows that the memo was left alone.
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        form->Memo1->setTextCursor(cursor);
        const int revision = form->Memo1->document()->revision();
        form->Button2->click();
        QVERIFY(inNormalMode(form));
        QCOMPARE(form->Memo1->textCursor().anchor(), 3);
        QCOMPARE(form->Memo1->textCursor().position(), 8);
        QCOMPARE(form->Memo1->document()->revision(), revision);
    }

    void cancelComparesEveryByte_data()
    {
        QTest::addColumn<QByteArray>("note");
        QTest::addColumn<QByteArray>("fileAtCancel");
        QTest::addColumn<bool>("changed");
        const QByteArray czech = cp1250::encode(QStringView(u"Příliš žluťoučký kůň úpěl ďábelské ódy.\r\n"));
        // Unlike the run in everyByteSurvivesTheMemo, this one includes LF and CR. They are 10 and
        // 13, with two other bytes between them, so both are lone breaks that the comparison has
        // to normalise.
        QByteArray everyByteButNul;
        for (int byte = 1; byte < 256; ++byte)
            everyByteButNul.append(char(byte));
        const QByteArray words = czech.chopped(2) + ' ';
        // One copy more than the division gives is always enough, and left() cuts the surplus. The
        // sentence with its space is 40 bytes, so a limit of 100 would need 100 / 40 + 1 = 3
        // copies, 120 bytes cut to 100.
        const QByteArray longLine =
            words.repeated(Memo::lineLengthLimit / words.size() + 1).left(Memo::lineLengthLimit) + "\r\n";
        const QList<std::pair<const char *, QByteArray>> shapes = {
            {"ordinary lines", czech.repeated(1000)},
            {"lines at the length limit", longLine.repeated(3)},
            {"many short lines", QByteArray("a\r\n\r\n").repeated(10000)},
            {"a word at the length limit", QByteArray(Memo::lineLengthLimit, 'w') + "\r\nx"},
            {"words joined by a control character",
             ((QByteArray(100, 'w') + '\x01').repeated(100) + "\r\n").repeated(5)},
            {"every byte but NUL", everyByteButNul.repeated(40)},
        };
        for (const auto &[name, note] : shapes) {
            QTest::addRow("%s, unchanged", name) << note << note << false;
            // Only the form of the line breaks differs. The load would normalise them to the text
            // already in the memo, so this counts as unchanged.
            QTest::addRow("%s, LF in place of CR LF", name) << note << QByteArray(note).replace("\r\n", "\n") << false;
            QTest::addRow("%s, one byte more", name) << note << note + "x" << true;
            // Dropping the first byte shifts everything after it, while the row above differs only
            // past the end of the original.
            QTest::addRow("%s, one byte less", name) << note << note.sliced(1) << true;
            for (const qsizetype at : {qsizetype(0), note.size() / 2, note.size() - 1}) {
                QByteArray changed = note;
                // Taking y where x already stands guarantees a real difference. At the last
                // position of a note ending in CR LF this overwrites the LF and leaves a lone CR
                // followed by x.
                changed[at] = changed[at] == 'x' ? 'y' : 'x';
                QTest::addRow("%s, a byte changed at %lld", name, qlonglong(at)) << note << changed << true;
            }
        }
    }

    // Storno loads the note again only where it differs from the memo, whatever the note's shape.
    void cancelComparesEveryByte()
    {
        QFETCH(QByteArray, note);
        QFETCH(QByteArray, fileAtCancel);
        QFETCH(bool, changed);
        writeStartFiles({note, QByteArray("0\r\n")});
        MainWindow form;
        form.BitBtn2->click();
        QTextCursor cursor = form.Memo1->textCursor();
        cursor.setPosition(3);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        form.Memo1->setTextCursor(cursor);
        const int revision = form.Memo1->document()->revision();
        writeBytes("kavor_l.dat", fileAtCancel);
        form.Button2->click();
        QVERIFY(inNormalMode(form));
        QCOMPARE(form.Memo1->text(), cp1250::decode(qbytes(linebreaks::normalize(fileAtCancel.toStdString()))));
        QCOMPARE(form.Memo1->document()->revision() != revision, changed);
        if (!changed)
            QCOMPARE(form.Memo1->textCursor().anchor(), 3);
    }

    void cancelWithTheFileGoneKeepsTheEdit()
    {
        writeStartFiles({QByteArray("old"), QByteArray("0\r\n")});
        FormUnderTest form;
        form->BitBtn2->click();
        form->Memo1->setPlainText("my edit");
        // The form has already loaded the note and holds an edit, so the missing file is first met
        // by Storno.
        QVERIFY(QFile::remove("kavor_l.dat"));
        ModalWatcher watcher;
        form->Button2->click();
        QCOMPARE(watcher.texts(), QStringList{"Cannot open file kavor_l.dat."});
        QVERIFY(inEditMode(form));
        QCOMPARE(form->Memo1->text(), QString("my edit"));
        // The refused Storno must leave the form usable: a save now creates the file again from
        // the kept edit.
        form->Button1->click();
        QVERIFY(inNormalMode(form));
        QCOMPARE(readBytes("kavor_l.dat"), QByteArray("my edit"));
    }

    void cancelWithAnObstacle_data() { noteLoadRows(); }

    // "Storno" with something in the note's place neither hangs nor loses the typed text; a note
    // it can read replaces the edit.
    void cancelWithAnObstacle()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(QString, expected);
        writeStartFiles({QByteArray("old"), QByteArray("0\r\n")});
        FormUnderTest form;
        form->BitBtn2->click();
        form->Memo1->setPlainText("my edit");
        // The start has read an ordinary note by now; removing it frees the name, so the obstacle
        // is met by Storno alone.
        QVERIFY(QFile::remove("kavor_l.dat"));
        ObstacleInPlace inPlace(obstacle, "kavor_l.dat", "note");
        if (QTest::currentTestFailed())
            return;
        const AsOrdinaryUserWhereNeeded ordinaryUser(obstacle);

        ModalWatcher watcher;
        form->Button2->click();
        if (expected.isEmpty()) {
            QCOMPARE(watcher.texts(), QStringList());
            QVERIFY(inNormalMode(form));
            QCOMPARE(form->Memo1->text(), QString("note"));
            return;
        }
        // The shared rows hold the message without its full stop, which the box adds.
        QCOMPARE(watcher.texts(), QStringList{expected + "."});
        QVERIFY(inEditMode(form));
        QCOMPARE(form->Memo1->text(), QString("my edit"));
    }

    void cancelRefusesANoteBeyondCapacity()
    {
        writeStartFiles({QByteArray("old"), QByteArray("0\r\n")});
        FormUnderTest form;
        form->BitBtn2->click();
        form->Memo1->setPlainText("my edit");
        // One byte over the limit is the smallest note that must be refused. It has no line
        // breaks, so normalising cannot change its length.
        writeBytes("kavor_l.dat", QByteArray(Memo::capacity + 1, 'x'));
        ModalWatcher watcher;
        form->Button2->click();
        QCOMPARE(watcher.texts(), QStringList{"Text exceeds memo capacity."});
        QVERIFY(inEditMode(form));
        // The size has to be judged before the memo is touched; clearing it first would lose the
        // edit on refusal.
        QCOMPARE(form->Memo1->text(), QString("my edit"));
    }

    void saveObstaclesStayInEditMode_data()
    {
        // These messages carry their full stop themselves, unlike those of noteLoadRows, so the
        // test compares them as they are.
        const QString cannotCreate = "Cannot create file kavor_l.dat.";
        obstacleRows<QString>({
            {Obstacle::Fifo, cannotCreate},
            {Obstacle::EndlessDevice, cannotCreate},
            {Obstacle::Socket, cannotCreate},
            {Obstacle::Directory, cannotCreate},
            {Obstacle::LinkLoop, cannotCreate},
            {Obstacle::ReadOnly, cannotCreate},
            {Obstacle::Locked, cannotCreate},
            {Obstacle::ReaderLock, cannotCreate},
        });
    }

    // Whatever has taken the note's place, the typed text and edit mode stay.
    void saveObstaclesStayInEditMode()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(QString, expected);
        writeStartFiles({QByteArray("note"), QByteArray("0\r\n")});
        FormUnderTest form;
        form->BitBtn2->click();
        form->Memo1->setPlainText("typed text");
        // The typed text is in the memo before the name is taken, so the obstacle stands in the
        // way of the save only.
        QVERIFY(QFile::remove("kavor_l.dat"));
        ObstacleInPlace inPlace(obstacle, "kavor_l.dat", "note");
        if (QTest::currentTestFailed())
            return;

        ModalWatcher watcher;
        form->Button1->click();
        QCOMPARE(watcher.texts(), QStringList{expected});
        QVERIFY(inEditMode(form));
        QCOMPARE(form->Memo1->text(), QString("typed text"));
    }

    void failedSaveStaysInEditMode_data()
    {
        QTest::addColumn<SaveFault>("fault");
        QTest::addColumn<QString>("message");
        // A save that cannot open its target reports "Cannot create file", while one that fails
        // once bytes are being written reports "Stream write error."
        QTest::newRow("read-only file system") << SaveFault::ReadOnlyFileSystem << "Cannot create file kavor_l.dat.";
        QTest::newRow("write stops part-way") << SaveFault::SizeLimit << "Stream write error.";
        QTest::newRow("disk fills") << SaveFault::DiskFull << "Stream write error.";
    }

    void failedSaveStaysInEditMode()
    {
        QFETCH(SaveFault, fault);
        QFETCH(QString, message);
        const QByteArray previous("previous note");
        writeStartFiles({previous, QByteArray("0\r\n")});
        // Set up after the start files are written, because the fault would hit that write as
        // well.
        SaveFaultInPlace inPlace(fault);
        if (!inPlace.ready())
            return;
        FormUnderTest form;
        form->BitBtn2->click();
        // 64 * 1024 = 65536 characters, one byte each in Windows-1250, against 13 bytes in the old
        // note: long enough for a write to begin and then stop part-way.
        const QString edit = QString(64 * 1024, u'x');
        form->Memo1->setPlainText(edit);

        ModalWatcher watcher;
        form->Button1->click();
        // Lifted before the checks, since a failed comparison returns at once and the file is read
        // back below.
        inPlace.lift();
        QCOMPARE(watcher.texts(), QStringList{message});
        QVERIFY(inEditMode(form));
        QCOMPARE(form->Memo1->text(), edit);
        // The old note must survive whole, so a save that emptied the file before writing the new
        // text would fail here.
        QCOMPARE(readBytes("kavor_l.dat"), previous);
    }

    void editButtonFromTheKeyboardInEditModeChangesNothing()
    {
        writeStartFiles({QByteArray("note"), QByteArray("0\r\n")});
        FormUnderTest form;
        showActive(form.get());
        form->BitBtn2->click();
        form->Memo1->setPlainText("changed");
        form->BitBtn2->setFocus();
        // Enter and Space both press a focused button, so both are tried. Entering edit mode a
        // second time must neither reload the note nor move the focus.
        QTest::keyClick(form->BitBtn2, Qt::Key_Return);
        QTest::keyClick(form->BitBtn2, Qt::Key_Space);
        QVERIFY(inEditMode(form));
        QCOMPARE(QApplication::focusWidget(), form->BitBtn2);
        QCOMPARE(form->Memo1->text(), QString("changed"));
    }

    void leavingEditModeFromAFocusedButton_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("save") << true;
        QTest::newRow("cancel") << false;
    }

    // The hidden button hands the focus to the window: Enter then presses OK, Tab goes to the memo.
    void leavingEditModeFromAFocusedButton()
    {
        QFETCH(bool, save);
        writeStartFiles({QByteArray("note"), QByteArray("0\r\n")});
        FormUnderTest form;
        showActive(form.get());
        keepOkFromExiting(form.get());
        form->BitBtn2->click();
        QPushButton *button = save ? form->Button1 : form->Button2;
        button->setFocus();
        // The key press clicks the button, and leaving edit mode then hides it while it still has
        // the focus.
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(inNormalMode(form));
        // Qt normally passes the focus of a hidden widget to the next one in the tab order, where
        // Enter could press a different button.
        QCOMPARE(QApplication::focusWidget(), form.get());
        // Created only now, so it counts just the Enter sent to the window and nothing from the
        // save or cancel before it.
        QSignalSpy okClicks(form->BitBtn1, &QPushButton::clicked);
        QTest::keyClick(form.get(), Qt::Key_Return);
        QCOMPARE(okClicks.size(), 1);
        QTest::keyClick(form.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->Memo1);
    }

    void aLongNoteWrapsAndIsSavedAsOneLine()
    {
        // Sixty times six characters less the trailing space gives 359 bytes without a break, too
        // long for one row of the memo.
        const QByteArray line = QByteArray("slovo ").repeated(60).trimmed();
        writeStartFiles({line, QByteArray("0\r\n")});
        FormUnderTest form;
        showActive(form.get());
        // Makes sure the text really wraps on screen; otherwise the comparison at the end would
        // say nothing about wrapping.
        QVERIFY(form->Memo1->document()->firstBlock().layout()->lineCount() > 1);
        form->BitBtn2->click();
        form->Button1->click();
        // The breaks made by wrapping belong to the layout, not to the text, and must not reach
        // the file.
        QCOMPARE(readBytes("kavor_l.dat"), line);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file; it
// needs the full class definition before it.
KAVORIN_WIDGET_TEST_MAIN(TestNoteEdit)
#include "tst_noteedit.moc"
