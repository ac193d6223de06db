// SPDX-License-Identifier: MIT
#include "ui/qt/glyphbutton.h"

#include <QPixmap>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <cmath>

GlyphButton::GlyphButton(const QString &caption, const QImage &glyphStrip, QWidget *parent)
    : FramedButton(caption, parent), m_enabledGlyph(glyphFromStrip(glyphStrip, 0)),
      m_disabledGlyph(glyphFromStrip(glyphStrip, 1))
{
}

QImage GlyphButton::glyphFromStrip(const QImage &strip, int index)
{
    QImage glyph = strip.copy(index * glyphSize, 0, glyphSize, glyphSize).convertToFormat(QImage::Format_ARGB32);
    if (glyph.isNull())
        return glyph;
    const QRgb transparent = glyph.pixel(0, glyphSize - 1);
    for (int y = 0; y < glyph.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(glyph.scanLine(y));
        for (int x = 0; x < glyph.width(); ++x) {
            if (line[x] == transparent)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return glyph;
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const int shift = isDown() ? 1 : 0;
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());

    // The glyph keeps its pixel size at every screen density, so in the layout's pixels it gets
    // narrower as the density grows; the gap scales with the layout. The block is centred by what
    // is drawn, with the glyph on whole device pixels so that it stays sharp.
    const qreal ratio = devicePixelRatioF();
    QPixmap glyph = QPixmap::fromImage(isEnabled() ? m_enabledGlyph : m_disabledGlyph);
    glyph.setDevicePixelRatio(ratio);
    const QSizeF glyphExtent = glyph.deviceIndependentSize();
    const auto onDevicePixels = [ratio](qreal x) { return std::round(x * ratio) / ratio; };
    const qreal left = onDevicePixels((width() - (glyphExtent.width() + spacing + textWidth)) / 2) + shift;
    const qreal top = onDevicePixels((height() - glyphExtent.height()) / 2) + shift;
    painter.drawPixmap(QPointF(left, top), glyph);

    const QRectF textRect(left + glyphExtent.width() + spacing, shift, textWidth + 1, height());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());

    drawActiveFrame(painter);
    drawFocusRectangle(painter);
}
