// SPDX-License-Identifier: MIT
#include "ui/qt/memo.h"

#include "core/errors.h"
#include "ui/qt/application.h"
#include "ui/qt/cp1250qt.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// Qt's text document crashes where it cannot allocate, so a text is taken only when the memory
// it will need can be had now: that much is allocated and freed at once, never touched, so that
// it costs address space for a moment and no resident memory. The figures are what the document
// and the copies on the way to it took per character and per line at the capacity, doubled, and
// what laying out the longest line on screen takes.
bool memoryFor(qsizetype characters, qsizetype lines)
{
    const qsizetype estimate = 12 * characters + 256 * lines + 64 * Memo::lineLengthLimit;
    void *probe = std::malloc(size_t(estimate));
    if (!probe)
        return false;
    asm volatile("" : : "r"(probe) : "memory"); // keeps the compiler from eliding the pair
    std::free(probe);
    return true;
}

// Qt breaks a word that does not fit a line by measuring the rest of the word again for every
// line: quadratic in the word's length, so a line of such words would hang the start. No line of
// the memo holds a word this long anyway; a text that has one is broken anywhere instead.
constexpr qsizetype longestWordBrokenAtBoundaries = 8192;

// Letters and digits of the code page. Between two of them, a single space is a line break
// opportunity for Qt's line breaker whatever stands around them, so ordinary text needs no more.
bool isLetterOrDigit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           (c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7);
}

// The length of the word that runs from start to a break opportunity at end: without the blank
// or the line break it ends with, which Qt does not fit into the line.
qsizetype wordLength(QStringView text, qsizetype start, qsizetype end)
{
    if (end > start && text[end - 1] == u'\n')
        --end;
    if (end > start && text[end - 1].isSpace())
        --end;
    return end - start;
}

// The last place in (from, to] where Qt's line breaker may end a line such that the word from
// `from` is within the limit, or -1; to < text.size(). Ordinary text has a space between letters
// near the end; any other text is asked of Qt's own line breaker over the stretch, with a few
// characters after it, on which a break may depend.
qsizetype lastBreakOpportunity(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype i = to; i > from; --i) {
        const char16_t before = text[i - 1].unicode();
        const bool opportunity =
            before == u'\n' || (before == u'\r' && text[i] != u'\n') ||
            (before == u' ' && i >= 2 && isLetterOrDigit(text[i - 2].unicode()) && isLetterOrDigit(text[i].unicode()));
        if (opportunity && wordLength(text, from, i) <= longestWordBrokenAtBoundaries)
            return i;
    }
    constexpr qsizetype lookahead = 4;
    const QStringView stretch = text.sliced(from, std::min(text.size() - from, to - from + 1 + lookahead));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, stretch.data(), stretch.size());
    finder.setPosition(to - from + 1);
    for (qsizetype found; (found = finder.toPreviousBoundary()) > 0;) {
        if (wordLength(text, from, from + found) <= longestWordBrokenAtBoundaries)
            return from + found;
    }
    return -1;
}

// Whether a word, as Qt's line breaker sees words, is longer than the limit. Each step looks at
// little more than the limit and moves on to the last break opportunity in it: linear in the text.
bool hasOverlongWord(QStringView text)
{
    qsizetype start = 0; // the text's start or a break opportunity
    while (wordLength(text, start, text.size()) > longestWordBrokenAtBoundaries) {
        // as far as a word within the limit and the CR LF after it reach
        const qsizetype to = std::min(start + longestWordBrokenAtBoundaries + 2, text.size() - 1);
        start = lastBreakOpportunity(text, start, to);
        if (start < 0)
            return true;
    }
    return false;
}

} // namespace

Memo::Memo(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    document()->setDefaultTextOption(option);
    // An edit control never hides part of a word: one that is wider than a line is broken.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void Memo::wrapFor(QStringView incoming, bool replacesAll)
{
    QTextOption::WrapMode mode = wordWrapMode();
    if (hasOverlongWord(incoming))
        mode = QTextOption::WrapAnywhere;
    else if (replacesAll)
        mode = QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (mode != wordWrapMode()) // a change lays every block out again
        setWordWrapMode(mode);
}

QString Memo::text() const
{
    const QString raw = document()->toRawText();
    QString text(savedSize(), Qt::Uninitialized); // a separator takes two units in it
    QChar *out = text.data();
    for (const QChar c : raw) {
        if (c == QChar::ParagraphSeparator) {
            *out++ = u'\r';
            *out++ = u'\n';
        } else {
            *out++ = c;
        }
    }
    return text;
}

// The document's raw text holds each line break as one paragraph separator: each line between
// them is encoded straight into the bytes, one character per byte, so the bytes' size is the
// text's in file form.
std::string Memo::fileBytes() const
{
    const QString raw = document()->toRawText();
    std::string bytes(std::size_t(savedSize()), '\0');
    char *out = bytes.data();
    for (qsizetype start = 0;;) {
        const qsizetype end = raw.indexOf(QChar::ParagraphSeparator, start);
        const QStringView line = QStringView(raw).sliced(start, (end < 0 ? raw.size() : end) - start);
        out += cp1250::encode(utf16View(line), out);
        if (end < 0)
            break;
        *out++ = '\r';
        *out++ = '\n';
        start = end + 1;
    }
    bytes.resize(std::size_t(out - bytes.data()));
    return bytes;
}

bool Memo::holdsFileBytes(std::string_view bytes) const
{
    return qsizetype(bytes.size()) == savedSize() && fileBytes() == bytes;
}

qsizetype Memo::savedSize() const
{
    // Each block separator counts once among the characters and once more as the LF of its CR LF;
    // the document's last, implicit separator is no character of the text.
    return document()->characterCount() - 1 + document()->blockCount() - 1;
}

void Memo::refuseBeyondCapacity()
{
    throw EInvalidOperation("Text exceeds memo capacity");
}

// gate::storable, without a copy of a text that passes as it is.
QString Memo::storable(const QString &incoming)
{
    const qsizetype kept = qsizetype(gate::beforeNul(utf16View(incoming)).size());
    return cp1250::restrictToRepertoire(kept == incoming.size() ? incoming : incoming.first(kept));
}

gate::Room Memo::roomInPlaceOf(const QTextCursor &replaced) const
{
    const QTextBlock first = document()->findBlock(replaced.selectionStart());
    const QTextBlock last = document()->findBlock(replaced.selectionEnd());
    const qsizetype breaks = last.blockNumber() - first.blockNumber();
    // The memo never holds more than its capacity, so no room is negative.
    const auto count = [](qsizetype value) { return std::size_t(std::max<qsizetype>(value, 0)); };
    gate::Room room;
    // A selected break is one position in the document and two bytes in the file.
    room.bytes = count(capacity - savedSize() + replaced.selectionEnd() - replaced.selectionStart() + breaks);
    room.breaks = count(lineLimit - document()->blockCount() + breaks);
    room.lineBefore = count(replaced.selectionStart() - first.position());
    room.lineAfter = count(last.position() + last.length() - 1 - replaced.selectionEnd());
    return room;
}

qsizetype Memo::fitting(QStringView incoming, const gate::Room &room)
{
    return qsizetype(gate::fitting(utf16View(incoming), room, limits));
}

void Memo::setText(const QString &text)
{
    QString admitted;
    try {
        admitted = storable(text);
    } catch (const std::bad_alloc &) {
        refuseBeyondCapacity();
    }
    setAdmitted(admitted);
}

void Memo::setFileBytes(std::string bytes)
{
    const std::string_view kept = gate::beforeNul(bytes);
    // In file form the text is at least as long as its bytes.
    if (kept.size() > std::size_t(capacity))
        refuseBeyondCapacity();
    QString decoded;
    try {
        decoded = cp1250::decode(QByteArrayView(kept.data(), qsizetype(kept.size())));
    } catch (const std::bad_alloc &) {
        refuseBeyondCapacity();
    }
    std::string().swap(bytes); // freed for the document, which takes many times their size
    setAdmitted(decoded);
}

void Memo::setAdmitted(const QString &admitted)
{
    try {
        const gate::Shape shape = gate::shapeOf(utf16View(admitted));
        if (!gate::within(shape, limits) || !memoryFor(admitted.size(), qsizetype(shape.lines)))
            refuseBeyondCapacity();
    } catch (const std::bad_alloc &) {
        refuseBeyondCapacity();
    }
    // Lay the text out for the memo's width while the text is still the old one (see resizeEvent).
    // The memo places its viewport at its own resize; the viewport's resize lays the text out.
    if (m_laidOutWidth != viewport()->width()) {
        QResizeEvent memoResize(QWidget::size(), QSize());
        QCoreApplication::sendEvent(this, &memoResize);
        QResizeEvent viewportResize(viewport()->size(), QSize());
        QCoreApplication::sendEvent(viewport(), &viewportResize);
    }
    wrapFor(admitted, true);
    setUpdatesEnabled(false);
    setPlainText(admitted);
    setUpdatesEnabled(true);
}

void Memo::setReadOnly(bool readOnly)
{
    QPlainTextEdit::setReadOnly(readOnly);
    if (readOnly)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

// Qt lays every block out again, with a layout object each, at any resize without an old size,
// which is how a memo that was never shown gets its first one. For a note at the capacity that is
// an eighth of the start's processor time and a sixth of its peak memory, for nothing when the
// width is the one already laid out.
void Memo::resizeEvent(QResizeEvent *event)
{
    if (!event->oldSize().isValid() && event->size().width() == m_laidOutWidth) {
        QResizeEvent sameWidth(event->size(), event->size());
        QPlainTextEdit::resizeEvent(&sameWidth);
        return;
    }
    m_laidOutWidth = event->size().width();
    QPlainTextEdit::resizeEvent(event);
}

bool Memo::takes(QStringView incoming) const
{
    return fitting(incoming, roomInPlaceOf(textCursor())) == incoming.size();
}

bool Memo::removalJoinsTooLong(QKeyEvent *event) const
{
    QTextCursor removal = textCursor();
    if (!removal.hasSelection()) {
        // What Qt's edit removes for each of these keys when nothing is selected.
        if (event == QKeySequence::Delete || event == QKeySequence::DeleteEndOfLine)
            removal.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        else if (event == QKeySequence::Backspace || event->key() == Qt::Key_Backspace)
            removal.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        else if (event == QKeySequence::DeleteEndOfWord)
            removal.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        else if (event == QKeySequence::DeleteStartOfWord)
            removal.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
        else
            return false;
    } else if (!(event == QKeySequence::Delete || event == QKeySequence::Backspace ||
                 event->key() == Qt::Key_Backspace || event == QKeySequence::DeleteEndOfWord ||
                 event == QKeySequence::DeleteStartOfWord || event == QKeySequence::DeleteEndOfLine ||
                 event == QKeySequence::Cut)) {
        return false;
    }
    return fitting(QStringView(), roomInPlaceOf(removal)) < 0;
}

void Memo::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (isReadOnly()) {
            event->accept(); // kept, so that no button is pressed from the memo
            return;
        }
        if (!takes(u"\r\n")) {
            event->accept(); // a line break that does not fit is not taken
            return;
        }
        if (event->modifiers() & Qt::ShiftModifier) {
            // Qt would insert a soft line break; a memo knows only one kind of line break.
            QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                            event->isAutoRepeat(), ushort(event->count()));
            QPlainTextEdit::keyPressEvent(&plain);
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
        return;
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        break;
    }

    // A removal that joins two lines into one longer than the capacity allows is not taken.
    if (!isReadOnly() && removalJoinsTooLong(event)) {
        event->accept();
        return;
    }
    // Text that the edit may insert passes the gate; shortcuts and navigation keys carry control
    // codes or nothing, and go on as they are.
    const QString typed = event->text();
    const bool inserts = !isReadOnly() && !typed.isEmpty() && typed.front().category() != QChar::Other_Control;
    if (!inserts) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const QString admitted = storable(typed);
    if (admitted.isEmpty() || !takes(admitted)) {
        event->accept(); // typing that does not fit whole is not taken
        return;
    }
    if (admitted == typed) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent replaced(event->type(), event->key(), event->modifiers(), admitted, event->isAutoRepeat(),
                       ushort(event->count()));
    QPlainTextEdit::keyPressEvent(&replaced);
}

QString Memo::admittedInPlaceOfSelection(const QString &incoming) const
{
    try {
        const QString admitted = storable(incoming);
        const qsizetype length = fitting(admitted, roomInPlaceOf(textCursor()));
        if (length <= 0)
            return {};
        if (!memoryFor(length, qsizetype(gate::shapeOf(utf16View(QStringView(admitted).first(length))).lines)))
            refuseBeyondCapacity();
        return admitted.first(length);
    } catch (const std::bad_alloc &) {
        refuseBeyondCapacity();
    }
}

void Memo::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty()) {
        QString admitted;
        Application::guarded([&] { admitted = admittedInPlaceOfSelection(event->commitString()); });
        if (admitted != event->commitString())
            event->setCommitString(admitted, event->replacementStart(), event->replacementLength());
    }
    QPlainTextEdit::inputMethodEvent(event);
}

// Plain text only: nothing pasted or dropped is ever taken as markup.
void Memo::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText())
        return;
    Application::guarded([&] {
        const QString admitted = admittedInPlaceOfSelection(source->text());
        if (admitted.isEmpty())
            return; // what does not fit at all changes nothing, not even the selection
        wrapFor(admitted, false);
        insertPlainText(admitted);
    });
}

// Cutting or deleting a selection from the menu joins the lines around it, as a key does.
void Memo::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    if (fitting(QStringView(), roomInPlaceOf(textCursor())) < 0) {
        for (QAction *action : menu->actions()) {
            if (action->objectName() == u"edit-cut" || action->objectName() == u"edit-delete")
                action->setEnabled(false);
        }
    }
    // As Qt's own: the menu does not block the event that opened it, and goes when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// A text dragged within the memo is removed from where it was before it is inserted where it is
// dropped; where that removal would join too long a line, the text is copied instead.
void Memo::dropEvent(QDropEvent *event)
{
    if (event->source() == viewport() && event->dropAction() == Qt::MoveAction &&
        fitting(QStringView(), roomInPlaceOf(textCursor())) < 0)
        event->setDropAction(Qt::CopyAction);
    QPlainTextEdit::dropEvent(event);
}
