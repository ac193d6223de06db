#include "platform/controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace controls {

void setVisible(QWidget *control, bool visible)
{
    if (!visible && control->hasFocus())
        control->window()->setFocus(Qt::OtherFocusReason);
    control->setVisible(visible);
}

QPushButton *activeButton(const QWidget *window)
{
    auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
    if (focused && focused->window() == window)
        return focused;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->isDefault())
            return button;
    }
    return nullptr;
}

namespace {

// Enter reaches the window from wherever it was not taken: the window, a check box, a button.
class EnterPressesActiveButton : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (QPushButton *button = controls::activeButton(static_cast<QWidget *>(watched))) {
                    button->click();
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

void moveToCentre(QWidget *window)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = window->frameGeometry().size();
    window->move(screen.x() + std::max(0, (screen.width() - outer.width()) / 2),
                 screen.y() + std::max(0, (screen.height() - outer.height()) / 2));
}

// The frame's size is known only once the window manager has framed the window; until then
// Qt takes the frame for zero. Centres again, once, as soon as it is known.
class CentreOnceFramed : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Move || event->type() == QEvent::Expose || event->type() == QEvent::Show) {
            if (window->frameGeometry().size() != window->size()) {
                moveToCentre(window);
                deleteLater();
            }
        }
        return false;
    }
};

} // namespace

void pressActiveButtonOnEnter(QWidget *window)
{
    window->installEventFilter(new EnterPressesActiveButton(window));
}

void placeCentred(QWidget *window)
{
    moveToCentre(window);
    window->installEventFilter(new CentreOnceFramed(window));
}

} // namespace controls
