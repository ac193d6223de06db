// SPDX-License-Identifier: MIT
#include "support/formfixture.h"

#include "platform/cp1250.h"
#include "platform/errors.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// A note of exactly this many bytes in file form: lines of a kilobyte, then letters.
QByteArray noteOfSize(qsizetype size)
{
    const QByteArray line = QByteArray(1022, 'x') + "\r\n";
    QByteArray note = line.repeated(size / line.size());
    note.append(QByteArray(size - note.size(), 'y'));
    return note;
}

} // namespace

// Every way into the memo passes one gate: the NUL cut, the code page and the capacity, each
// measured in file form. What the memo holds is what a save writes and the next start loads.
class TestMemoGate : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchDir> scratch;

    // A window in edit mode whose note has the given bytes, the caret at its end.
    std::unique_ptr<TForm1> editing(const QByteArray &note)
    {
        writeStartFiles({note, QByteArray("0\r\n")});
        auto form = std::make_unique<TForm1>();
        form->BitBtn2->click();
        form->Memo1->moveCursor(QTextCursor::End);
        return form;
    }

    static void paste(TForm1 &form, const QString &text)
    {
        auto *mime = new QMimeData;
        mime->setText(text);
        QApplication::clipboard()->setMimeData(mime);
        form.Memo1->paste();
    }

    static void drop(TForm1 &form, const QString &text)
    {
        QMimeData mime;
        mime.setText(text);
        QWidget *viewport = form.Memo1->viewport();
        const QPointF at(viewport->width() / 2.0, 2);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropped);
    }

    static void commit(TForm1 &form, const QString &text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(form.Memo1, &event);
    }

private Q_SLOTS:
    void init() { scratch = std::make_unique<ScratchDir>(); }
    void cleanup() { scratch.reset(); }

    void loadAtTheCapacity_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        const qsizetype capacity = Memo::capacity;
        QTest::newRow("exactly the capacity") << noteOfSize(capacity) << "";
        QTest::newRow("one byte past it") << noteOfSize(capacity + 1) << "Text exceeds memo capacity.";
        // LF-only lines of 1023 bytes on disk are 1024 once saved.
        const QByteArray lfOnly = (QByteArray(1022, 'x') + "\n").repeated(capacity / 1024);
        QTest::newRow("LF-only, at the capacity once saved") << lfOnly << "";
        QTest::newRow("LF-only, past it once saved") << lfOnly + "x" << "Text exceeds memo capacity.";
        QTest::newRow("a NUL before the capacity ends the text")
            << QByteArray("short\0", 6) + QByteArray(capacity, 'z') << "";
    }

    // A note the memo takes is saved with exactly the size it was measured with, and the next
    // start takes it again.
    void loadAtTheCapacity()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        writeStartFiles({file, QByteArray("0\r\n")});
        ModalWatcher watcher;
        auto form = std::make_unique<TForm1>();
        QCOMPARE(watcher.texts(), error.isEmpty() ? QStringList() : QStringList{error});
        if (!error.isEmpty()) {
            QCOMPARE(form->Memo1->text(), QString("Memo1\r\n"));
            return;
        }
        QVERIFY(form->Memo1->savedSize() <= Memo::capacity);
        form->BitBtn2->click();
        form->Button1->click();
        const QByteArray saved = readBytes("kavor_l.dat");
        QCOMPARE(saved.size(), form->Memo1->savedSize());
        form.reset();
        TForm1 next;
        QCOMPARE(watcher.texts(), QStringList());
        QCOMPARE(next.Memo1->savedSize(), saved.size());
    }

    void setTextMeasuresWhatItAdmits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("savedSize"); // -1: refused
        const qsizetype capacity = Memo::capacity;
        // Lines of a kilobyte in file form, as notes have: the memo lays out its first line at once.
        const auto note = [](qsizetype size) { return QString::fromLatin1(noteOfSize(size)); };
        const QString smile = QString::fromUtf16(u"\U0001F600");
        const QString smileLines = (smile.repeated(1022) + "\r\n").repeated(capacity / 1024);
        QTest::newRow("at the capacity") << note(capacity) << capacity;
        QTest::newRow("past it") << note(capacity + 1) << qsizetype(-1);
        QTest::newRow("CR LF counts two") << note(capacity - 2) + "\r\n" << capacity;
        QTest::newRow("CR LF past it") << note(capacity - 1) + "\r\n" << qsizetype(-1);
        QTest::newRow("a lone LF counts two") << note(capacity - 2) + "\n" << capacity;
        QTest::newRow("a lone LF past it") << note(capacity - 1) + "\n" << qsizetype(-1);
        QTest::newRow("a lone CR past it") << note(capacity - 1) + "\r" << qsizetype(-1);
        QTest::newRow("LF CR is two breaks") << note(capacity - 3) + "\n\r" << qsizetype(-1);
        QTest::newRow("a CR LF across two blocks") << QString(63, u'x') + "\r\n" + note(capacity - 65)
                                                      << capacity;
        QTest::newRow("a surrogate pair is one ?") << smileLines << capacity;
        QTest::newRow("surrogate pairs past it") << smileLines + "x" << qsizetype(-1);
        QTest::newRow("a lone surrogate is one ?") << QChar(0xD83D) + note(capacity) << qsizetype(-1);
        QTest::newRow("a paragraph separator is one ?") << note(capacity - 1) + QChar(QChar::ParagraphSeparator)
                                                        << capacity;
        QTest::newRow("nothing after a NUL counts") << note(capacity) + QChar(u'\0') + "xyz" << capacity;
    }

    // The capacity is judged on the text as the memo would hold it, before it takes it.
    void setTextMeasuresWhatItAdmits()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, savedSize);
        Memo memo(nullptr);
        memo.setText("before");
        if (savedSize < 0) {
            QVERIFY_THROWS_EXCEPTION(EInvalidOperation, memo.setText(text));
            QCOMPARE(memo.text(), QString("before"));
            return;
        }
        memo.setText(text);
        QCOMPARE(memo.savedSize(), savedSize);
        QCOMPARE(memo.text().size(), savedSize);
    }

    void aWordPastEightKibibytesWrapsAnywhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("anywhere");
        constexpr qsizetype longest = 8192;
        const auto word = [](qsizetype length) { return QString(length, u'w'); };
        QTest::newRow("a word at the limit") << "ab " + word(longest) + " cd" << false;
        QTest::newRow("one past it, alone") << word(longest + 1) << true;
        QTest::newRow("one past it, after many words") << QString("slovo ").repeated(3000) + word(longest + 1)
                                                        << true;
        QTest::newRow("one past it, between lines") << "a\r\n" + word(longest + 1) + "\r\nb" << true;
        QTest::newRow("words at the limit, a blank apart") << (word(longest) + " ").repeated(4) << false;
        QTest::newRow("words at the limit, a tab apart") << (word(longest) + "\t").repeated(3) + word(longest)
                                                          << false;
        QTest::newRow("a no-break space joins") << word(longest / 2) + QChar(0xA0) + word(longest / 2) << true;
        QTest::newRow("the longest word last") << "a " + word(longest - 1) + " " + word(longest + 1) << true;
    }

    // Breaking a word at word boundaries is quadratic in the word's length in Qt, so a text with a
    // word past 8 KiB characters wraps anywhere instead; a text without one wraps at word boundaries.
    void aWordPastEightKibibytesWrapsAnywhere()
    {
        QFETCH(QString, text);
        QFETCH(bool, anywhere);
        Memo memo(nullptr);
        memo.setText(text);
        QCOMPARE(memo.wordWrapMode(),
                 anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    // At the capacity, typing is not taken and nothing else changes; room made by a selection
    // or a deletion is taken again.
    void typingAtTheCapacity()
    {
        auto form = editing(noteOfSize(Memo::capacity - 1));
        typeText(form->Memo1, "a");
        QCOMPARE(form->Memo1->savedSize(), Memo::capacity);
        const QString full = form->Memo1->text();
        typeText(form->Memo1, "b");
        QTest::keyClick(form->Memo1, Qt::Key_Return);
        QTest::keyClick(form->Memo1, Qt::Key_Return, Qt::ShiftModifier);
        commit(*form, "c");
        paste(*form, "d");
        drop(*form, "e");
        QCOMPARE(form->Memo1->text(), full);
        form->Memo1->moveCursor(QTextCursor::End); // the drop took the caret where it landed

        QTest::keyClick(form->Memo1, Qt::Key_Backspace);
        QTest::keyClick(form->Memo1, Qt::Key_Return); // two bytes where one is free: not taken
        QCOMPARE(form->Memo1->savedSize(), Memo::capacity - 1);
        QTest::keyClick(form->Memo1, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(form->Memo1, Qt::Key_Return); // in place of the selection it fits
        QCOMPARE(form->Memo1->savedSize(), Memo::capacity);
        QVERIFY(form->Memo1->text().endsWith("\r\n"));
    }

    void pasteAndDropAreCutToWhatFits_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<qsizetype>("room");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("taken");
        QTest::newRow("paste: all of it fits") << "paste" << qsizetype(10) << "ab\r\ncd" << "ab\r\ncd";
        QTest::newRow("paste: cut after a break") << "paste" << qsizetype(4) << "ab\r\ncd" << "ab\r\n";
        QTest::newRow("paste: never half a break") << "paste" << qsizetype(3) << "ab\r\ncd" << "ab";
        QTest::newRow("paste: a lone LF counts two") << "paste" << qsizetype(3) << "ab\ncd" << "ab";
        QTest::newRow("paste: nothing fits") << "paste" << qsizetype(0) << "ab" << "";
        QTest::newRow("drop: cut to what fits") << "drop" << qsizetype(4) << "ab\r\ncd" << "ab\r\n";
        QTest::newRow("input method: cut to what fits") << "input method" << qsizetype(3) << "abcd" << "abc";
    }

    void pasteAndDropAreCutToWhatFits()
    {
        QFETCH(QString, way);
        QFETCH(qsizetype, room);
        QFETCH(QString, incoming);
        QFETCH(QString, taken);
        auto form = editing(noteOfSize(Memo::capacity - room));
        const QString before = form->Memo1->text();
        if (way == "paste")
            paste(*form, incoming);
        else if (way == "drop")
            drop(*form, incoming);
        else
            commit(*form, incoming);
        const QString after = form->Memo1->text();
        QVERIFY(form->Memo1->savedSize() <= Memo::capacity);
        QCOMPARE(after.size() - before.size(), taken.size());
        if (way != "drop") // a drop lands where the pointer is, not at the caret
            QCOMPARE(after, before + taken);
    }

    void aNulNeverEntersTheMemo_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("paste") << "paste";
        QTest::newRow("drop") << "drop";
        QTest::newRow("input method") << "input method";
        QTest::newRow("key") << "key";
    }

    // Text is cut at its first NUL as a load cuts it, so a save never writes one.
    void aNulNeverEntersTheMemo()
    {
        QFETCH(QString, way);
        auto form = editing("");
        const QString incoming = QString::fromUtf16(u"a\0b", 3);
        if (way == "paste")
            paste(*form, incoming);
        else if (way == "drop")
            drop(*form, incoming);
        else if (way == "input method")
            commit(*form, incoming);
        else
            QTest::sendKeyEvent(QTest::Click, form->Memo1, Qt::Key_unknown, incoming, Qt::NoModifier);
        QCOMPARE(form->Memo1->text(), QString("a"));
        form->Button1->click();
        QCOMPARE(readBytes("kavor_l.dat"), QByteArray("a"));
    }

    void aLoadIsCutAtItsFirstNul()
    {
        auto form = editing(QByteArray("first\r\n\0second", 14));
        QCOMPARE(form->Memo1->text(), QString("first\r\n"));
    }

    // The memo gives its text back sixteen units at a time: a line break must come back as it
    // went in wherever it falls in a block, and the save must write the bytes that were loaded.
    void everyLineBreakComesBackWhereverItFalls()
    {
        QByteArray note;
        for (int length = 0; length <= 40; ++length)
            note += cp1250::encode(QStringLiteral("žluťoučký kůň úpěl ďábelské ódy, zítra").left(length)) + "\r\n";
        note += "\r\n\r\nkonec";
        auto form = editing(note);
        QCOMPARE(form->Memo1->text(), cp1250::decode(note));
        form->Button1->click();
        QCOMPARE(readBytes("kavor_l.dat"), note);
    }

    // A word wider than the memo is broken at its edge instead of being cut off on both sides.
    void aWordWiderThanTheMemoIsBroken()
    {
        const QByteArray word(150, 'a');
        writeStartFiles({"kratke " + word, QByteArray("0\r\n")});
        TForm1 form;
        showActive(&form);
        const QTextLayout *layout = form.Memo1->document()->firstBlock().layout();
        QVERIFY2(layout->lineCount() >= 3, "the long word was not broken");
        const qreal width = form.Memo1->viewport()->width();
        for (int i = 0; i < layout->lineCount(); ++i)
            QVERIFY2(layout->lineAt(i).naturalTextWidth() <= width, qPrintable(QString("line %1 overflows").arg(i)));
        QCOMPARE(layout->lineAt(0).textLength(), 7); // the short word keeps its own line
    }

    // Breaking a word at the memo's edge must stay linear in the word's length: a note that is
    // one word of megabytes once took minutes to show. The bound is generous on purpose.
    void aNoteOfOneHugeWordShowsAtOnce()
    {
        writeStartFiles({QByteArray(2 * 1024 * 1024, 'x'), QByteArray("0\r\n")});
        QElapsedTimer clock;
        clock.start();
        TForm1 form;
        showActive(&form);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString("took %1 ms").arg(clock.elapsed())));
        QCOMPARE(form.Memo1->savedSize(), 2 * 1024 * 1024);
        QVERIFY(form.Memo1->document()->firstBlock().layout()->lineCount() > 1);
    }
};

KAVORIN_WIDGET_TEST_MAIN(TestMemoGate)
#include "tst_memogate.moc"
