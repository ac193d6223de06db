// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRgb>
#include <QSizeF>
#include <QWidget>

#include <span>

class QPainter;

// One polygon or polyline of a vector drawing, in the drawing's own units; its points are
// points[first] ... points[first + count - 1] of the drawing.
struct VectorShape
{
    int first;
    int count;
    bool closed;
    bool filled;
    QRgb fill;
    bool stroked;
    QRgb stroke;
    qreal strokeWidth;
};

// A drawing compiled into the program (assetc makes them from SVG files): no parser at run time.
struct VectorDrawing
{
    QSizeF size;
    std::span<const VectorShape> shapes;
    std::span<const QPointF> points;
};

// paintDrawing - paints the drawing stretched to target, anti-aliased, as an SVG renderer paints
// these shapes: non-zero fill, flat caps, miter joins.
void paintDrawing(QPainter &painter, const VectorDrawing &drawing, const QRectF &target);

// A picture that fills its rectangle with a vector drawing, rendered for the screen's scale, so
// that it stays sharp at every density. It takes no focus.
class VectorPicture : public QWidget
{
    Q_OBJECT

public:
    // drawing - must outlive the widget, as the drawings compiled into the program do.
    VectorPicture(const VectorDrawing &drawing, QWidget *parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const VectorDrawing &m_drawing;
    QPixmap m_rendered;
    // what m_rendered was rendered for
    qreal m_renderedScale = 0;
    QSize m_renderedSize;
    QColor m_renderedOn;
};
