// SPDX-License-Identifier: MIT
#pragma once

#include <QPlainTextEdit>

// A multi-line text box as the old framework's memo behaves: it keeps Enter and Escape for
// itself, passes Tab on, centres every line, and wraps at word boundaries (inside a word only
// where the word alone does not fit). It is also the gate of the note's text: whatever enters it,
// by setText, keys, an input method, a paste or a drop, is cut at its first NUL, holds only
// characters that Windows-1250 can store ("?" in place of the others) and stays within the
// capacity. What it holds is therefore exactly what a save writes and a load gives back.
class Memo : public QPlainTextEdit
{
public:
    explicit Memo(QWidget *parent);

    // The most text the memo takes, in file form: one byte per character, two per line break.
    static constexpr qsizetype capacity = 16 * 1024 * 1024;

    // text - the whole text, every line break as CR LF, as a save writes it.
    QString text() const;

    // setText - replaces the whole text in one step with a single repaint afterwards. Any line
    // break (CR LF, a lone CR, a lone LF) becomes one; the text ends at its first NUL. Throws
    // EInvalidOperation when the rest is beyond the capacity, leaving the memo as it was.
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

private:
    // The gate, in two steps: what of a text may enter at all (up to its first NUL, the code
    // page's "?" for what it cannot store), and how much room the capacity leaves for what
    // takes the place of the selection.
    static QString storable(QString incoming);
    qsizetype room() const;
    // wrapFor - the wrap mode that keeps laying out the incoming text linear in its length.
    void wrapFor(QStringView incoming, bool replacesAll);

    int m_laidOutWidth = -1;
};
