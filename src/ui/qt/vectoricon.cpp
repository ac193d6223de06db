// SPDX-License-Identifier: MIT
#include "ui/qt/vectoricon.h"

#include <QPainter>
#include <QPixmap>

VectorIconEngine::VectorIconEngine(const artwork::Drawing &drawing) : m_drawing(drawing) {}

void VectorIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    // Keep the drawing's proportions, centred.
    const QSizeF size = QSizeF(m_drawing.width, m_drawing.height).scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2,
                        size.width(), size.height());
    paintDrawing(*painter, m_drawing, target);
}

QPixmap VectorIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, pixmap.rect(), mode, state);
    return pixmap;
}

QIconEngine *VectorIconEngine::clone() const
{
    return new VectorIconEngine(m_drawing);
}

QString VectorIconEngine::key() const
{
    return QStringLiteral("VectorIconEngine");
}

QList<QSize> VectorIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    return {{16, 16}, {32, 32}, {48, 48}, {64, 64}};
}
