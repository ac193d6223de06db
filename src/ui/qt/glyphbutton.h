// SPDX-License-Identifier: MIT
#pragma once

#include "ui/qt/framedbutton.h"

#include <QImage>

// A push button that draws a 16 x 16 glyph, a 4 px gap and its one-line caption as one block
// centred on its face, shifted by one pixel while it is held down. The glyph keeps its 16 device
// pixels at every screen density; the gap and the caption scale with the layout.
class GlyphButton : public FramedButton
{
public:
    // glyphStrip - a strip of 16 x 16 images: enabled look first, disabled look second. Each
    // image's transparent colour is the colour of its bottom-left pixel.
    GlyphButton(const QString &caption, const QImage &glyphStrip, QWidget *parent);

    static constexpr int glyphSize = 16;
    static constexpr int spacing = 4;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QImage glyphFromStrip(const QImage &strip, int index);

    QImage m_enabledGlyph;
    QImage m_disabledGlyph;
};
