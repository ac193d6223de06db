#pragma once

#include <QPlainTextEdit>

// A multi-line text box as the old framework's memo behaves: it keeps Enter and Escape for
// itself, passes Tab on, centres every line, and holds only characters that Windows-1250 can
// store, so that what it shows is exactly what a save writes.
class Memo : public QPlainTextEdit
{
public:
    explicit Memo(QWidget *parent);

    // The most text the memo takes, counting each line break as the two bytes it has in a file.
    // A reminder note is a few lines; this leaves room for long ones while loading stays far
    // below a second on a slow machine.
    static constexpr qsizetype capacity = 1024 * 1024;

    // text - the whole text, every line break as "\n", exactly as it was set or typed.
    QString text() const;

    // setText - replaces the whole text in one step with a single repaint afterwards.
    // Throws EInvalidOperation when the text is beyond the capacity.
    void setText(const QString &text);

    // setReadOnly - as QPlainTextEdit's, but a read-only memo still moves its caret by keyboard,
    // so that a long note can be scrolled through.
    void setReadOnly(bool readOnly);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
};
