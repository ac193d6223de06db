// SPDX-License-Identifier: MIT
#include "support/formfixture.h"

#include "core/errors.h"
#include "ui/qt/cp1250qt.h"

#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBoundaryFinder>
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

// A note of this many lines, empty but the last, which holds the given characters.
QByteArray noteOfLines(qsizetype lines, const QByteArray &lastLine = {})
{
    return QByteArray("\r\n").repeated(lines - 1) + lastLine;
}

// The ways text comes into the memo in edit mode.
enum class WayIn {
    Paste,
    Drop,
    InputMethod,
    Key,   // one key event that carries the text
    Enter, // the Enter key, which brings a line break
};

} // namespace

Q_DECLARE_METATYPE(WayIn)

// Every way into the memo passes one gate: the NUL cut, the code page and the capacity, each
// measured in file form. What the memo holds is what a save writes and the next start loads.
class TestMemoGate : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchDir> scratch;

    // A window in edit mode whose note has the given bytes, the caret at its end.
    FormUnderTest editing(const QByteArray &note)
    {
        writeStartFiles({note, QByteArray("0\r\n")});
        FormUnderTest form;
        form->BitBtn2->click();
        form->Memo1->moveCursor(QTextCursor::End);
        return form;
    }

    static void paste(MainWindow &form, const QString &text)
    {
        auto *mime = new QMimeData;
        mime->setText(text);
        QApplication::clipboard()->setMimeData(mime);
        form.Memo1->paste();
    }

    static void drop(MainWindow &form, const QString &text)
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

    static void commit(MainWindow &form, const QString &text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(form.Memo1, &event);
    }

    static void bringIn(MainWindow &form, WayIn way, const QString &text)
    {
        switch (way) {
        case WayIn::Paste:
            paste(form, text);
            break;
        case WayIn::Drop:
            drop(form, text);
            break;
        case WayIn::InputMethod:
            commit(form, text);
            break;
        case WayIn::Key:
            QTest::sendKeyEvent(QTest::Click, form.Memo1, Qt::Key_unknown, text, Qt::NoModifier);
            break;
        case WayIn::Enter:
            QTest::keyClick(form.Memo1, Qt::Key_Return);
            break;
        }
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
        QTest::newRow("LF-only, past it once saved") << lfOnly + "x"
                                                     << "Text exceeds memo capacity.";
        QTest::newRow("a NUL before the capacity ends the text")
            << QByteArray("short\0", 6) + QByteArray(capacity, 'z') << "";
        QTest::newRow("a NUL right after the capacity") << noteOfSize(capacity) + '\0' + "more"
                                                        << "";
        QTest::newRow("a NUL one byte later") << noteOfSize(capacity + 1) + '\0' << "Text exceeds memo capacity.";
        const qsizetype longest = Memo::lineLengthLimit;
        QTest::newRow("as many lines as it takes") << noteOfLines(Memo::lineLimit, "x") << "";
        QTest::newRow("one line more") << noteOfLines(Memo::lineLimit + 1) << "Text exceeds memo capacity.";
        QTest::newRow("lone LFs, one line more")
            << QByteArray("\n").repeated(Memo::lineLimit) << "Text exceeds memo capacity.";
        QTest::newRow("the longest line") << "a\r\n" + QByteArray(longest, 'x') + "\r\nb"
                                          << "";
        QTest::newRow("a line one longer") << "a\r\n" + QByteArray(longest + 1, 'x') + "\r\nb"
                                           << "Text exceeds memo capacity.";
        QTest::newRow("the longest line, last and alone") << QByteArray(longest, 'x') << "";
    }

    // A note the memo takes is saved with exactly the size it was measured with, and the next
    // start takes it again.
    void loadAtTheCapacity()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        writeStartFiles({file, QByteArray("0\r\n")});
        ModalWatcher watcher;
        FormUnderTest form;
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
        FormUnderTest next;
        QCOMPARE(watcher.texts(), QStringList());
        QCOMPARE(next->Memo1->savedSize(), saved.size());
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
        QTest::newRow("a CR LF across two blocks") << QString(63, u'x') + "\r\n" + note(capacity - 65) << capacity;
        QTest::newRow("a surrogate pair is one ?") << smileLines << capacity;
        QTest::newRow("surrogate pairs past it") << smileLines + "x" << qsizetype(-1);
        QTest::newRow("a lone surrogate is one ?") << QChar(0xD83D) + note(capacity) << qsizetype(-1);
        QTest::newRow("a paragraph separator is one ?")
            << note(capacity - 1) + QChar(QChar::ParagraphSeparator) << capacity;
        QTest::newRow("nothing after a NUL counts") << note(capacity) + QChar(u'\0') + "xyz" << capacity;
        const qsizetype lines = Memo::lineLimit;
        QTest::newRow("lone CRs, the most lines") << QString("\r").repeated(lines - 1) << 2 * (lines - 1);
        QTest::newRow("lone CRs, one line more") << QString("\r").repeated(lines) << qsizetype(-1);
        QTest::newRow("CR LF is one line") << QString("\r\n").repeated(lines - 1) << 2 * (lines - 1);
        const qsizetype longest = Memo::lineLengthLimit;
        QTest::newRow("the longest line, a break after it") << QString(longest, u'x') + "\r\n" << longest + 2;
        QTest::newRow("a line one longer, after others") << "a\nb\r" + QString(longest + 1, u'x') << qsizetype(-1);
        QTest::newRow("a ? for a pair keeps the line within it")
            << QString(longest - 1, u'x') + QString::fromUtf16(u"\U0001F600") << longest;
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

    void fileBytesAreTheEncodedText_data()
    {
        QTest::addColumn<QString>("text");
        QByteArray everyByteButNul;
        for (int byte = 1; byte < 256; ++byte)
            everyByteButNul.append(char(byte));
        QTest::newRow("empty") << QString();
        QTest::newRow("one line") << QStringLiteral("Příliš žluťoučký kůň");
        QTest::newRow("only a break") << QStringLiteral("\r\n");
        QTest::newRow("empty lines around one") << QStringLiteral("\r\n\r\nx\r\n\r\n");
        QTest::newRow("lone breaks") << QStringLiteral("a\nb\rc\n\rd");
        QTest::newRow("unstorable characters") << QStringLiteral("aЖ😀\u2028b\r\nœ");
        QTest::newRow("every byte but NUL") << cp1250::decode(everyByteButNul);
        QTest::newRow("cut at a NUL") << QStringLiteral("před\r\n") + QChar(u'\0') + QStringLiteral("po");
        QTest::newRow("the longest line among short ones")
            << "a\r\n" + QString(Memo::lineLengthLimit, u'ž') + "\r\nb\r\n";
    }

    // A save writes the memo's text encoded, made line by line; a note is unchanged only where
    // every byte is the same.
    void fileBytesAreTheEncodedText()
    {
        QFETCH(QString, text);
        Memo memo(nullptr);
        memo.setText(text);
        const QByteArray bytes = qbytes(memo.fileBytes());
        QCOMPARE(bytes, cp1250::encode(memo.text()));
        QCOMPARE(bytes.size(), memo.savedSize());
        QVERIFY(memo.holdsFileBytes(bytesOf(bytes)));
        QVERIFY(!memo.holdsFileBytes(bytesOf(bytes + "x")));
        QVERIFY(!memo.holdsFileBytes(bytesOf(bytes + "\r\n")));
        if (!bytes.isEmpty()) {
            QVERIFY(!memo.holdsFileBytes(bytesOf(bytes.chopped(1))));
            for (const qsizetype at : {qsizetype(0), bytes.size() / 2, bytes.size() - 1}) {
                QByteArray changed = bytes;
                changed[at] = changed[at] == 'x' ? 'y' : 'x';
                QVERIFY2(!memo.holdsFileBytes(bytesOf(changed)), qPrintable(QString("a byte changed at %1").arg(at)));
            }
        }
        Memo loaded(nullptr);
        loaded.setFileBytes(bytes.toStdString());
        QCOMPARE(loaded.text(), memo.text());
    }

    void aWordPastEightKibibytesWrapsAnywhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("anywhere");
        constexpr qsizetype longest = 8192;
        const auto word = [](qsizetype length) { return QString(length, u'w'); };
        QTest::newRow("a word at the limit") << "ab " + word(longest) + " cd" << false;
        QTest::newRow("one past it, alone") << word(longest + 1) << true;
        QTest::newRow("one past it, after many words") << QString("slovo ").repeated(1000) + word(longest + 1) << true;
        QTest::newRow("one past it, between lines") << "a\r\n" + word(longest + 1) + "\r\nb" << true;
        QTest::newRow("words at the limit, a blank apart") << word(longest) + " " + word(longest - 1) << false;
        QTest::newRow("words at the limit, a tab apart") << word(longest) + "\t" + word(longest - 1) << false;
        QTest::newRow("a no-break space joins") << word(longest / 2) + QChar(0xA0) + word(longest / 2) << true;
        QTest::newRow("the longest word last") << "a " + word(longest - 1) + "\r\n" + word(longest + 1) << true;
        // Qt's line breaker never breaks at a C0 control character: such words are one.
        const QString joined = (word(100) + QChar(0x01)).repeated(longest / 101 + 1);
        QTest::newRow("words joined by 0x01") << joined << true;
        QTest::newRow("words joined by 0x1F") << (word(100) + QChar(0x1F)).repeated(longest / 101 + 1) << true;
        QTest::newRow("0x01 words, a space apart") << joined.first(longest - 1) + " " + joined.first(100) << false;
        QTest::newRow("after a hyphen Qt may break") << word(longest - 1) + "-" + word(longest - 1) << false;
        QTest::newRow("a space after an opening bracket joins") << word(longest / 2) + "( " + word(longest / 2) << true;
        QTest::newRow("digits a space apart") << (QString("1").repeated(8000) + " ").repeated(2) << false;
    }

    // Breaking a word at word boundaries is quadratic in the word's length in Qt, so a text with a
    // word past 8 KiB characters wraps anywhere instead; a text without one wraps at word boundaries.
    void aWordPastEightKibibytesWrapsAnywhere()
    {
        QFETCH(QString, text);
        QFETCH(bool, anywhere);
        Memo memo(nullptr);
        memo.setText(text);
        QCOMPARE(memo.wordWrapMode(), anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    // The guard takes its words from Qt's line breaker: on texts built of pieces that break and
    // that do not, it agrees with the break opportunities Qt finds over the whole text.
    void theGuardAgreesWithQtsLineBreaker()
    {
        const QStringList pieces = {
            "w", "ž", "1", " ", "\t", "-", "(", ".", QString(QChar(0x01)), QString(QChar(0xA0)), "\r\n", "\n"};
        const qsizetype longest = 8192;
        QRandomGenerator random(15);
        for (int round = 0; round < 60; ++round) {
            QString text;
            while (text.size() < Memo::lineLengthLimit) {
                // long runs of one piece with a few others between, so that words reach the limit
                const QString &piece = pieces[random.bounded(pieces.size())];
                const bool wordPiece = piece == "w" || piece == "ž" || piece == "1";
                text += piece.repeated(wordPiece ? random.bounded(longest / 2, longest + 2) : 1);
            }
            text.truncate(Memo::lineLengthLimit); // one line may be all of it
            // Qt lays out each line on its own, so the words are looked for line by line.
            bool overlong = false;
            for (const QString &line : text.split(QRegularExpression("\r\n|\r|\n"))) {
                QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line);
                for (qsizetype from = 0, to; (to = finder.toNextBoundary()) >= 0; from = to) {
                    const bool endsInBlank = to > from && line[to - 1].isSpace();
                    overlong = overlong || to - from - (endsInBlank ? 1 : 0) > longest;
                }
            }
            Memo memo(nullptr);
            memo.setText(text);
            QCOMPARE(memo.wordWrapMode() == QTextOption::WrapAnywhere, overlong);
        }
    }

    // A note of words that Qt's line breaker cannot break between shows at once, and Storno,
    // which loads it again, too. The bound is generous on purpose.
    void aNoteOfControlJoinedWordsShowsAtOnce()
    {
        const QByteArray line = (QByteArray(100, 'w') + '\x01').repeated(Memo::lineLengthLimit / 101) + "\r\n";
        const QByteArray note = line.repeated(1024 * 1024 / line.size());
        writeStartFiles({note, QByteArray("0\r\n")});
        QElapsedTimer clock;
        clock.start();
        FormUnderTest form;
        showActive(form.get());
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->BitBtn2->click();
        form->Button2->click();
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString("took %1 ms").arg(clock.elapsed())));
        QCOMPARE(form->Memo1->wordWrapMode(), QTextOption::WrapAnywhere);
        QCOMPARE(form->Memo1->savedSize(), note.size());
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
        commit(form, "c");
        paste(form, "d");
        drop(form, "e");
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

    void eachWayInStopsAtTheRule_data()
    {
        QTest::addColumn<QByteArray>("note"); // the caret at its end
        QTest::addColumn<WayIn>("way");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("taken");
        const auto bytesLeft = [](qsizetype room) { return noteOfSize(Memo::capacity - room); };
        QTest::newRow("bytes, paste: all of it fits") << bytesLeft(10) << WayIn::Paste << "ab\r\ncd"
                                                      << "ab\r\ncd";
        QTest::newRow("bytes, paste: cut after a break") << bytesLeft(4) << WayIn::Paste << "ab\r\ncd"
                                                         << "ab\r\n";
        QTest::newRow("bytes, paste: never half a break") << bytesLeft(3) << WayIn::Paste << "ab\r\ncd"
                                                          << "ab";
        QTest::newRow("bytes, paste: a lone LF counts two") << bytesLeft(3) << WayIn::Paste << "ab\ncd"
                                                            << "ab";
        QTest::newRow("bytes, paste: nothing fits") << bytesLeft(0) << WayIn::Paste << "ab"
                                                    << "";
        QTest::newRow("bytes, drop: cut to what fits") << bytesLeft(4) << WayIn::Drop << "ab\r\ncd"
                                                       << "ab\r\n";
        QTest::newRow("bytes, input method: cut") << bytesLeft(3) << WayIn::InputMethod << "abcd"
                                                  << "abc";
        QTest::newRow("bytes, key: the last byte") << bytesLeft(1) << WayIn::Key << "a"
                                                   << "a";
        QTest::newRow("bytes, key: none left") << bytesLeft(0) << WayIn::Key << "a"
                                               << "";
        QTest::newRow("bytes, Enter: two bytes needed") << bytesLeft(1) << WayIn::Enter << "\r\n"
                                                        << "";
        QTest::newRow("bytes, Enter: two bytes left") << bytesLeft(2) << WayIn::Enter << "\r\n"
                                                      << "\r\n";

        const QByteArray oneLineLeft = noteOfLines(Memo::lineLimit - 1, "x");
        const QByteArray noLineLeft = noteOfLines(Memo::lineLimit, "x");
        QTest::newRow("lines, paste: cut before the line too many") << oneLineLeft << WayIn::Paste << "a\r\nb\r\nc"
                                                                    << "a\r\nb";
        QTest::newRow("lines, paste: the rest of the line still fits") << noLineLeft << WayIn::Paste << "ab\r\nc"
                                                                       << "ab";
        QTest::newRow("lines, drop: cut") << oneLineLeft << WayIn::Drop << "a\nb\nc"
                                          << "a\r\nb";
        QTest::newRow("lines, input method: cut") << oneLineLeft << WayIn::InputMethod << "a\rb\rc"
                                                  << "a\r\nb";
        QTest::newRow("lines, Enter: the last line") << oneLineLeft << WayIn::Enter << "\r\n"
                                                     << "\r\n";
        QTest::newRow("lines, Enter: none left") << noLineLeft << WayIn::Enter << "\r\n"
                                                 << "";
        QTest::newRow("lines, key: a letter still fits") << noLineLeft << WayIn::Key << "a"
                                                         << "a";

        const auto lineOf = [](qsizetype room) { return "a\r\n" + QByteArray(Memo::lineLengthLimit - room, 'x'); };
        QTest::newRow("line length, key: the last character") << lineOf(1) << WayIn::Key << "y"
                                                              << "y";
        QTest::newRow("line length, key: none left") << lineOf(0) << WayIn::Key << "y"
                                                     << "";
        QTest::newRow("line length, paste: cut") << lineOf(2) << WayIn::Paste << "abc"
                                                 << "ab";
        QTest::newRow("line length, paste: a break starts a new line") << lineOf(0) << WayIn::Paste << "\r\nabc"
                                                                       << "\r\nabc";
        QTest::newRow("line length, paste: cut on a later line")
            << lineOf(0) << WayIn::Paste << "\r\n" + QString(Memo::lineLengthLimit + 5, u'z')
            << "\r\n" + QString(Memo::lineLengthLimit, u'z');
        QTest::newRow("line length, drop: cut") << lineOf(1) << WayIn::Drop << "abc"
                                                << "a";
        QTest::newRow("line length, input method: cut") << lineOf(1) << WayIn::InputMethod << "ab"
                                                        << "a";
    }

    // Each limit of the rule holds for each way in: what passes it is cut (paste, drop, input
    // method: the longest start that fits) or not taken (a key), and the rest is taken as it came.
    void eachWayInStopsAtTheRule()
    {
        QFETCH(QByteArray, note);
        QFETCH(WayIn, way);
        QFETCH(QString, incoming);
        QFETCH(QString, taken);
        auto form = editing(note);
        const QString before = form->Memo1->text();
        bringIn(form, way, incoming);
        const QString after = form->Memo1->text();
        QCOMPARE(after.size() - before.size(), taken.size());
        if (way != WayIn::Drop) // a drop lands where the pointer is, not at the caret
            QCOMPARE(after, before + taken);
        // What the memo holds, the next start takes.
        form->Button1->click();
        form.reset();
        ModalWatcher watcher;
        FormUnderTest next;
        QCOMPARE(watcher.texts(), QStringList());
        QCOMPARE(next->Memo1->text(), after);
    }

    void joiningLinesPastTheLongestIsNotTaken_data()
    {
        QTest::addColumn<int>("caret");  // where the caret is put, from the start of the second line
        QTest::addColumn<int>("anchor"); // where the selection starts, the same place for none
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("joinFits"); // first line a character shorter
        const QKeySequence backspace(Qt::Key_Backspace);
        QTest::newRow("Backspace at a line's start") << 0 << 0 << backspace << false;
        QTest::newRow("Backspace at a line's start, it fits") << 0 << 0 << backspace << true;
        QTest::newRow("Delete at a line's end") << -1 << -1 << QKeySequence(QKeySequence::Delete) << false;
        QTest::newRow("Delete at a line's end, it fits") << -1 << -1 << QKeySequence(QKeySequence::Delete) << true;
        QTest::newRow("Ctrl+Delete") << -1 << -1 << QKeySequence(QKeySequence::DeleteEndOfWord) << false;
        QTest::newRow("a selection across the break, Delete") << 0 << -1 << QKeySequence(QKeySequence::Delete) << false;
        QTest::newRow("a selection across the break, Cut") << 0 << -1 << QKeySequence(QKeySequence::Cut) << false;
        QTest::newRow("a selection across the break, a letter typed") << 0 << -1 << QKeySequence(Qt::Key_A) << false;
    }

    // Removing a line break joins two lines; where the joined line would be longer than the
    // capacity allows, the key is not taken, so that a save never writes what a load refuses.
    void joiningLinesPastTheLongestIsNotTaken()
    {
        QFETCH(int, caret);
        QFETCH(int, anchor);
        QFETCH(QKeySequence, keys);
        QFETCH(bool, joinFits);
        // The second line has five characters.
        const qsizetype firstLine = Memo::lineLengthLimit - 5 + (joinFits ? 0 : 1);
        const QByteArray note = QByteArray(firstLine, 'x') + "\r\nab cd";
        auto form = editing(note);
        QTextCursor cursor = form->Memo1->textCursor();
        const int second = form->Memo1->document()->lastBlock().position();
        cursor.setPosition(second + anchor);
        cursor.setPosition(second + caret, QTextCursor::KeepAnchor);
        form->Memo1->setTextCursor(cursor);
        QTest::keySequence(form->Memo1, keys);
        const QString after = form->Memo1->text();
        if (joinFits) {
            QCOMPARE(form->Memo1->document()->blockCount(), 1);
            QCOMPARE(after.size(), firstLine + 5);
        } else {
            QCOMPARE(after, cp1250::decode(note));
        }
    }

    void aNulNeverEntersTheMemo_data()
    {
        QTest::addColumn<WayIn>("way");
        QTest::newRow("paste") << WayIn::Paste;
        QTest::newRow("drop") << WayIn::Drop;
        QTest::newRow("input method") << WayIn::InputMethod;
        QTest::newRow("key") << WayIn::Key;
    }

    // Text is cut at its first NUL as a load cuts it, so a save never writes one.
    void aNulNeverEntersTheMemo()
    {
        QFETCH(WayIn, way);
        auto form = editing("");
        const QString incoming = QString::fromUtf16(u"a\0b", 3);
        bringIn(form, way, incoming);
        QCOMPARE(form->Memo1->text(), QString("a"));
        form->Button1->click();
        QCOMPARE(readBytes("kavor_l.dat"), QByteArray("a"));
    }

    void aLoadIsCutAtItsFirstNul()
    {
        auto form = editing(QByteArray("first\r\n\0second", 14));
        QCOMPARE(form->Memo1->text(), QString("first\r\n"));
    }

    // A line break comes back as it went in wherever it falls, and the save writes the bytes
    // that were loaded.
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
        FormUnderTest form;
        showActive(form.get());
        const QTextLayout *layout = form->Memo1->document()->firstBlock().layout();
        QVERIFY2(layout->lineCount() >= 3, "the long word was not broken");
        const qreal width = form->Memo1->viewport()->width();
        for (int i = 0; i < layout->lineCount(); ++i)
            QVERIFY2(layout->lineAt(i).naturalTextWidth() <= width, qPrintable(QString("line %1 overflows").arg(i)));
        QCOMPARE(layout->lineAt(0).textLength(), 7); // the short word keeps its own line
    }

    // Breaking a word at the memo's edge must stay linear in the word's length: a note of lines
    // that are each one word as long as a line may be once took minutes to show. The bound is
    // generous on purpose.
    void aNoteOfHugeWordsShowsAtOnce()
    {
        const QByteArray line = QByteArray(Memo::lineLengthLimit, 'x') + "\r\n";
        const QByteArray note = line.repeated(2 * 1024 * 1024 / line.size());
        writeStartFiles({note, QByteArray("0\r\n")});
        QElapsedTimer clock;
        clock.start();
        FormUnderTest form;
        showActive(form.get());
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString("took %1 ms").arg(clock.elapsed())));
        QCOMPARE(form->Memo1->savedSize(), note.size());
        QVERIFY(form->Memo1->document()->firstBlock().layout()->lineCount() > 1);
    }
};

KAVORIN_WIDGET_TEST_MAIN(TestMemoGate)
#include "tst_memogate.moc"
