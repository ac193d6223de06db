#include "platform/controls.h"

#include <QApplication>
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

void placeCentred(QWidget *window)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = window->frameGeometry().size();
    window->move(screen.x() + std::max(0, (screen.width() - outer.width()) / 2),
                 screen.y() + std::max(0, (screen.height() - outer.height()) / 2));
}

} // namespace controls
