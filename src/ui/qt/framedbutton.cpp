// SPDX-License-Identifier: MIT
#include "ui/qt/framedbutton.h"

#include "ui/qt/controls.h"

#include <QApplication>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

FramedButton::FramedButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    // The frame follows the focus, which may move between other widgets of the window.
    connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
}

void FramedButton::initStyleOption(QStyleOptionButton *option) const
{
    QPushButton::initStyleOption(option);
    option->features &= ~(QStyleOptionButton::DefaultButton | QStyleOptionButton::AutoDefaultButton);
}

void FramedButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_PushButton, option);
    drawActiveFrame(painter);
    drawFocusRectangle(painter);
}

void FramedButton::drawActiveFrame(QPainter &painter) const
{
    if (controls::activeButton(window()) != this)
        return;
    painter.setPen(palette().color(QPalette::Shadow));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void FramedButton::drawFocusRectangle(QPainter &painter) const
{
    if (!hasFocus())
        return;
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(4, 4, -4, -4);
    focus.backgroundColor = palette().color(QPalette::Button);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}
