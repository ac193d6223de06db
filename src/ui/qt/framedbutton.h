// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

class QPainter;
class QStyleOptionButton;

// A push button that wears the active frame: only the window's active button (see
// controls::activeButton) looks armed for Enter, by a dark one-pixel frame round its edge, and the
// focused button shows a dotted focus rectangle inside its edge. The style's own default-button
// and focus looks are never drawn, so the default button looks plain while another button is
// active, and the frame never hides the focus.
class FramedButton : public QPushButton
{
public:
    FramedButton(const QString &caption, QWidget *parent);

protected:
    void initStyleOption(QStyleOptionButton *option) const override;
    void paintEvent(QPaintEvent *event) override;
    // drawActiveFrame - the dark frame, when this button is the window's active button.
    void drawActiveFrame(QPainter &painter) const;
    // drawFocusRectangle - the focus rectangle, when this button has the focus.
    void drawFocusRectangle(QPainter &painter) const;
};
