// SPDX-License-Identifier: MIT
#include "ui/qt/vectorpicture.h"

#include <QPainter>
#include <QVarLengthArray>
#include <QtMath>

QImage imageOf(const artwork::Pixels &pixels)
{
    return QImage(reinterpret_cast<const uchar *>(pixels.argb), pixels.width, pixels.height, QImage::Format_ARGB32);
}

void paintDrawing(QPainter &painter, const artwork::Drawing &drawing, const QRectF &target)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    painter.scale(target.width() / drawing.width, target.height() / drawing.height);
    QVarLengthArray<QPointF, 64> points;
    for (const artwork::Shape &shape : drawing.shapes) {
        points.clear();
        for (const artwork::Point &point : drawing.points.subspan(std::size_t(shape.first), std::size_t(shape.count)))
            points.append(QPointF(point.x, point.y));
        QPen pen(Qt::NoPen);
        if (shape.stroked) {
            pen = QPen(QColor::fromRgba(shape.stroke), shape.strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
            pen.setMiterLimit(4);
        }
        painter.setBrush(shape.filled ? QBrush(QColor::fromRgba(shape.fill)) : QBrush(Qt::NoBrush));
        if (shape.closed) {
            painter.setPen(pen);
            painter.drawPolygon(points.data(), shape.count, Qt::WindingFill);
            continue;
        }
        // An open shape is filled as if closed, and stroked open.
        if (shape.filled) {
            painter.setPen(Qt::NoPen);
            painter.drawPolygon(points.data(), shape.count, Qt::WindingFill);
        }
        painter.setPen(pen);
        painter.drawPolyline(points.data(), shape.count);
    }
    painter.restore();
}

VectorPicture::VectorPicture(const artwork::Drawing &drawing, QWidget *parent) : QWidget(parent), m_drawing(drawing) {}

QSize VectorPicture::sizeHint() const
{
    return QSizeF(m_drawing.width, m_drawing.height).toSize();
}

// The drawing is rendered once per scale, size and background onto that background, which is
// what painting it onto the window gives, and every later paint copies it: rendering its shapes
// costs as much as the rest of the window's first paint.
void VectorPicture::paintEvent(QPaintEvent *)
{
    const qreal scale = devicePixelRatioF();
    const QColor background = palette().color(backgroundRole());
    if (scale != m_renderedScale || size() != m_renderedSize || background != m_renderedOn) {
        m_rendered = QPixmap(qCeil(width() * scale), qCeil(height() * scale));
        m_rendered.setDevicePixelRatio(scale);
        m_rendered.fill(background);
        QPainter painter(&m_rendered);
        paintDrawing(painter, m_drawing, rect());
        m_renderedScale = scale;
        m_renderedSize = size();
        m_renderedOn = background;
    }
    QPainter(this).drawPixmap(0, 0, m_rendered);
}
