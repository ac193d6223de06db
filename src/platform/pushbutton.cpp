// SPDX-License-Identifier: MIT
#include "platform/pushbutton.h"

#include "platform/controls.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>

// Draws a push button whose outline marks the window's active button, in place of the style's own
// default-button look. Whether to draw it is decided anew at each paint, so a focus change
// anywhere in the application requests one.
PushButton::PushButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    // The frame follows the focus, which may move between other widgets of the window.
    connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
}

void PushButton::initStyleOption(QStyleOptionButton *option) const
{
    QPushButton::initStyleOption(option);
    option->features &= ~(QStyleOptionButton::DefaultButton | QStyleOptionButton::AutoDefaultButton);
}

void PushButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    drawActiveFrame(painter);
}

void PushButton::drawActiveFrame(QPainter &painter) const
{
    if (controls::activeButton(window()) != this)
        return;
    painter.setPen(palette().color(QPalette::Shadow));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past its rectangle, so 80 by 24 is drawn as 79 by 23.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
