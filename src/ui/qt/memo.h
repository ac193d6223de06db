// SPDX-License-Identifier: MIT
#pragma once

#include "core/gate.h"

#include <QPlainTextEdit>

#include <string>
#include <string_view>

// The note's multi-line text box, behaving as an edit control does: it keeps Enter and Escape for
// itself, passes Tab on, centres every line, and wraps at word boundaries (inside a word only
// where the word alone does not fit). It is also the gate of the note's text: whatever enters it,
// by setText, keys, an input method, a paste or a drop, is cut at its first NUL, holds only
// characters that Windows-1250 can store ("?" in place of the others) and stays within the
// capacity. What it holds is therefore exactly what a save writes and a load gives back.
class Memo : public QPlainTextEdit
{
public:
    explicit Memo(QWidget *parent);

    // The capacity: the most text the memo takes, one rule for every way in. In file form (one
    // byte per character, two per line break) the text has at most `capacity` bytes, in at most
    // `lineLimit` lines, none longer than `lineLengthLimit` characters. Qt's document costs time
    // and memory per line, and lays out a whole line at once, also again at every blink of the
    // caret; these limits keep any text within them drawn in well under 1.5 s and 300 MiB at
    // the start, and a long line idle while nobody types.
    // A text beyond the capacity is refused whole by setText; typing, and removing a line break
    // that would join too long a line, is not taken; a paste, a drop or an input method's text is
    // cut to its longest start that fits (never half a CR LF).
    // Memory: where the process cannot have the memory a text needs (an address-space limit),
    // the text is treated as beyond the capacity: setText refuses it, a paste, drop or input
    // method shows the error box and takes nothing. The memo never crashes for lack of memory
    // on the way in.
    static constexpr qsizetype capacity = 8 * 1024 * 1024;
    static constexpr qsizetype lineLimit = 128 * 1024;
    static constexpr qsizetype lineLengthLimit = 16 * 1024;
    static constexpr gate::Capacity limits{capacity, lineLimit, lineLengthLimit};

    // refuseBeyondCapacity - throws EInvalidOperation "Text exceeds memo capacity", the failure of
    // a text the memo cannot take, also for a caller that cannot hold the text on its way here.
    [[noreturn]] static void refuseBeyondCapacity();

    // text - the whole text, every line break as CR LF, as a save writes it.
    QString text() const;

    // fileBytes - the text as a save writes it, cp1250::encode(text()), encoded in one pass over
    // the document's raw text without building text().
    std::string fileBytes() const;

    // holdsFileBytes - whether fileBytes() would be these bytes.
    bool holdsFileBytes(std::string_view bytes) const;

    // setFileBytes - setText(cp1250::decode(bytes)), a note file's bytes. What is left before the
    // first NUL is refused from its size alone when longer than the capacity, without decoding;
    // a decoded text needs no check of the code page's repertoire.
    void setFileBytes(std::string bytes);

    // setText - replaces the whole text in one step with a single repaint afterwards. Any line
    // break (CR LF, a lone CR, a lone LF) becomes one; the text ends at its first NUL. Throws
    // EInvalidOperation "Text exceeds memo capacity" when the rest is beyond the capacity or
    // cannot be held in memory, leaving the memo as it was.
    void setText(const QString &text);

    // savedSize - the size of the file a save would write: one byte per character, two per break.
    qsizetype savedSize() const;

    // setReadOnly - as QPlainTextEdit's, but a read-only memo still moves its caret by keyboard,
    // so that a long note can be scrolled through.
    void setReadOnly(bool readOnly);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The gate, in two steps: what of a text may enter at all (up to its first NUL, the code
    // page's "?" for what it cannot store), and how much of it the capacity leaves room for in
    // place of a selection.
    static QString storable(const QString &incoming);
    // setAdmitted - setText for a text that has passed storable().
    void setAdmitted(const QString &admitted);
    gate::Room roomInPlaceOf(const QTextCursor &replaced) const;
    // fitting - gate::fitting with the memo's capacity.
    static qsizetype fitting(QStringView incoming, const gate::Room &room);
    bool takes(QStringView incoming) const;
    bool removalJoinsTooLong(QKeyEvent *event) const;
    // admittedInPlaceOfSelection - what of a pasted, dropped or committed text the memo takes.
    // Throws EInvalidOperation where that cannot be held in memory.
    QString admittedInPlaceOfSelection(const QString &incoming) const;
    // wrapFor - the wrap mode that keeps laying out the incoming text linear in its length.
    void wrapFor(QStringView incoming, bool replacesAll);

    int m_laidOutWidth = -1;
};
