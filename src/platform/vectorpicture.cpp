// SPDX-License-Identifier: MIT
#include "platform/vectorpicture.h"

#include <QPainter>

// Paints a list of filled and stroked shapes into a rectangle, in list order, so later ones cover
// earlier ones. Each axis is scaled on its own, and the proportions hold when the target has the
// drawing's. The widget paints its whole area this way and offers the drawing's own size as its
// hint.
void paintDrawing(QPainter &painter, const VectorDrawing &drawing, const QRectF &target)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    // Scaled after the move, so the target's corner is not scaled itself. A drawing 24 units wide
    // doubles in a target of 48, stroke widths included.
    painter.scale(target.width() / drawing.size.width(), target.height() / drawing.size.height());
    for (const VectorShape &shape : drawing.shapes) {
        const QPointF *points = drawing.points.data() + shape.first;
        QPen pen(Qt::NoPen);
        if (shape.stroked) {
            pen = QPen(QColor::fromRgba(shape.stroke), shape.strokeWidth, Qt::SolidLine, Qt::FlatCap,
                       Qt::SvgMiterJoin);
            // SVG's default limit; QPen's own is 2.
            pen.setMiterLimit(4);
        }
        painter.setBrush(shape.filled ? QBrush(QColor::fromRgba(shape.fill)) : QBrush(Qt::NoBrush));
        if (shape.closed) {
            painter.setPen(pen);
            painter.drawPolygon(points, shape.count, Qt::WindingFill);
            continue;
        }
        // An open shape is filled as if closed, and stroked open.
        if (shape.filled) {
            painter.setPen(Qt::NoPen);
            painter.drawPolygon(points, shape.count, Qt::WindingFill);
        }
        painter.setPen(pen);
        painter.drawPolyline(points, shape.count);
    }
    painter.restore();
}

VectorPicture::VectorPicture(const VectorDrawing &drawing, QWidget *parent) : QWidget(parent), m_drawing(drawing) {}

QSize VectorPicture::sizeHint() const
{
    return m_drawing.size.toSize();
}

void VectorPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintDrawing(painter, m_drawing, rect());
}
