// SPDX-License-Identifier: MIT
#pragma once

#include "ui/qt/vectorpicture.h"

#include <QIconEngine>

// An icon painted from a vector drawing at whatever size is asked for, so that no image reader
// or icon plugin is loaded for it. It has one look for every mode and state.
class VectorIconEngine : public QIconEngine
{
public:
    // drawing - must outlive the engine and its clones, as the drawings compiled in do.
    explicit VectorIconEngine(const artwork::Drawing &drawing);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    // The sizes the window manager is given, 16 to 64 pixels: Qt paints and sends every one of
    // them before the window appears, and larger ones make it appear later. A desktop that
    // shows a larger icon takes it from the installed icon theme; any size asked for is painted.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;

private:
    const artwork::Drawing &m_drawing;
};
