// SPDX-License-Identifier: MIT
#pragma once

#include "core/artwork.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

class QPainter;

// imageOf - a compiled-in bitmap as an image that shares its constant pixels.
QImage imageOf(const artwork::Pixels &pixels);

// paintDrawing - paints the drawing stretched to target, anti-aliased, as an SVG renderer paints
// these shapes: non-zero fill, flat caps, miter joins.
void paintDrawing(QPainter &painter, const artwork::Drawing &drawing, const QRectF &target);

// A picture that fills its rectangle with a vector drawing, rendered for the screen's scale, so
// that it stays sharp at every density. It takes no focus.
class VectorPicture : public QWidget
{
    Q_OBJECT

public:
    // drawing - must outlive the widget, as the drawings compiled into the program do.
    VectorPicture(const artwork::Drawing &drawing, QWidget *parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const artwork::Drawing &m_drawing;
    QPixmap m_rendered;
    // what m_rendered was rendered for
    qreal m_renderedScale = 0;
    QSize m_renderedSize;
    QColor m_renderedOn;
};
