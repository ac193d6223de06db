// SPDX-License-Identifier: MIT
#include "platform/memo.h"

#include "platform/blockscan.h"
#include "platform/cp1250.h"
#include "platform/errors.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <bit>

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// The length of the line break that starts at i: 2 for CR LF, 1 for any other break, 0 for none.
qsizetype lineBreakAt(QStringView text, qsizetype i)
{
    if (!isLineBreak(text[i]))
        return 0;
    return text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
}

// The size of a text in file form, where every kind of line break is CR LF.
qsizetype fileSize(QStringView text)
{
    qsizetype size = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const qsizetype length = lineBreakAt(text, i)) {
            size += 2 - length;
            i += length - 1;
        }
    }
    return size;
}

// The longest start of the text whose file form fits in room bytes, never half a line break.
QString cutToFit(const QString &text, qsizetype room)
{
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype breakLength = lineBreakAt(text, i);
        const qsizetype cost = breakLength ? 2 : 1;
        if (used + cost > room)
            return text.first(i);
        used += cost;
        i += breakLength ? breakLength : 1;
    }
    return text;
}

// Qt breaks a word that does not fit a line by measuring the rest of the word again for every
// line: quadratic in the word's length, so a note of one word of megabytes would hang the start.
// No line holds a word this long anyway; a text that has one is broken anywhere instead.
constexpr qsizetype longestWordBrokenAtBoundaries = 8192;

// Looks at a window as long as the longest word plus one: the last blank in it is where the next
// window starts, so ordinary text is crossed a few characters per window, not one by one.
bool hasOverlongWord(QStringView text)
{
    const auto isBlank = [&text](qsizetype i) { return text[i].unicode() <= u' '; };
    qsizetype start = 0; // no word longer than the limit begins before this
    while (start + longestWordBrokenAtBoundaries < text.size()) {
        qsizetype blank = start + longestWordBrokenAtBoundaries;
        while (blank >= start && !isBlank(blank))
            --blank;
        if (blank < start)
            return true;
        start = blank + 1;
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
    const qsizetype breaks = document()->blockCount() - 1;
    if (breaks == 0)
        return raw;
    QString text(raw.size() + breaks, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const char16_t *>(raw.constData());
    auto *out = reinterpret_cast<char16_t *>(text.data());
    const auto copyUnit = [&out](char16_t unit) {
        if (unit == QChar::ParagraphSeparator) {
            *out++ = u'\r';
            *out++ = u'\n';
        } else {
            *out++ = unit;
        }
    };
    // Every block is copied whole, which is one fixed-size move; from a separator on, it is
    // written again unit by unit. The text has room: a separator takes two units in it.
    qsizetype i = 0;
    for (; i + blockscan::length <= raw.size(); i += blockscan::length) {
        const unsigned separators = blockscan::equalTo(in + i, QChar::ParagraphSeparator);
        std::copy_n(in + i, blockscan::length, out);
        const qsizetype plain = separators == 0 ? blockscan::length : std::countr_zero(separators);
        out += plain;
        std::for_each(in + i + plain, in + i + blockscan::length, copyUnit);
    }
    std::for_each(in + i, in + raw.size(), copyUnit);
    return text;
}

qsizetype Memo::savedSize() const
{
    // Each block separator counts once among the characters and once more as the LF of its CR LF;
    // the document's last, implicit separator is no character of the text.
    return document()->characterCount() - 1 + document()->blockCount() - 1;
}

QString Memo::storable(QString incoming)
{
    if (const qsizetype nul = incoming.indexOf(QChar(u'\0')); nul >= 0)
        incoming.truncate(nul);
    return cp1250::restrictToRepertoire(incoming);
}

qsizetype Memo::room() const
{
    return capacity - savedSize() + fileSize(textCursor().selectedText());
}

void Memo::setText(const QString &text)
{
    const QString admitted = storable(text);
    // What the gate admits holds no surrogate and no line break but CR and LF: in file form it
    // is one byte per unit and one more for each lone CR or LF.
    const auto *units = reinterpret_cast<const char16_t *>(admitted.constData());
    if (admitted.size() + blockscan::countLoneBreaks(units, admitted.size()).count > capacity)
        throw EInvalidOperation(QStringLiteral("Text exceeds memo capacity"));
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
// which is how a memo that was never shown gets its first one. For a long note that costs a
// second and tens of megabytes for nothing when the width is the one already laid out.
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

void Memo::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (isReadOnly()) {
            event->accept(); // kept, so that no button is pressed from the memo
            return;
        }
        if (room() < 2) {
            event->accept(); // a line break that does not fit is not taken
            return;
        }
        if (event->modifiers() & Qt::ShiftModifier) {
            // Qt would insert a soft line break; a memo knows only one kind of line break.
            QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                            event->text(), event->isAutoRepeat(), ushort(event->count()));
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

    // Text that the edit may insert passes the gate; shortcuts and navigation keys carry control
    // codes or nothing, and go on as they are.
    const QString typed = event->text();
    const bool inserts = !isReadOnly() && !typed.isEmpty() && typed.front().category() != QChar::Other_Control;
    if (!inserts) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const QString admitted = storable(typed);
    if (admitted.isEmpty() || fileSize(admitted) > room()) {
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

void Memo::inputMethodEvent(QInputMethodEvent *event)
{
    const QString admitted = cutToFit(storable(event->commitString()), room());
    if (admitted != event->commitString())
        event->setCommitString(admitted, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(event);
}

// Plain text only: nothing pasted or dropped is ever taken as markup.
void Memo::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText())
        return;
    const QString admitted = cutToFit(storable(source->text()), room());
    if (admitted.isEmpty())
        return; // what does not fit at all changes nothing, not even the selection
    wrapFor(admitted, false);
    insertPlainText(admitted);
}
