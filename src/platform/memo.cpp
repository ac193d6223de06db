#include "platform/memo.h"

#include "platform/cp1250.h"
#include "platform/errors.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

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
    setWordWrapMode(QTextOption::WordWrap);
}

QString Memo::text() const
{
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    raw.replace(QChar::LineSeparator, u'\n');
    return raw;
}

void Memo::setText(const QString &text)
{
    if (text.size() + text.count(u'\n') > capacity)
        throw EInvalidOperation(QStringLiteral("Text exceeds memo capacity"));
    setUpdatesEnabled(false);
    setPlainText(text);
    setUpdatesEnabled(true);
}

void Memo::setReadOnly(bool readOnly)
{
    QPlainTextEdit::setReadOnly(readOnly);
    if (readOnly)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
        if (event->modifiers() & Qt::ShiftModifier) {
            // Qt would insert a soft line break; a memo knows only one kind of line break.
            QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                            event->text(), event->isAutoRepeat(), ushort(event->count()));
            QPlainTextEdit::keyPressEvent(&plain);
            return;
        }
        break;
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        break;
    }

    const QString storable = cp1250::restrictToRepertoire(event->text());
    if (!isReadOnly() && storable != event->text()) {
        QKeyEvent replaced(event->type(), event->key(), event->modifiers(), storable,
                           event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&replaced);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Memo::inputMethodEvent(QInputMethodEvent *event)
{
    const QString storable = cp1250::restrictToRepertoire(event->commitString());
    if (storable != event->commitString())
        event->setCommitString(storable, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(event);
}

// Plain text only: nothing pasted or dropped is ever taken as markup.
void Memo::insertFromMimeData(const QMimeData *source)
{
    if (source->hasText())
        insertPlainText(cp1250::restrictToRepertoire(source->text()));
}
