// SPDX-License-Identifier: MIT
#include "support/formfixture.h"

#include <QFontMetrics>

// Glyph buttons at the screen density the test runs at (CTest runs it at three scale factors):
// the glyph keeps its pixel size, the 4 px gap scales with the layout, and glyph, gap and caption
// stay one block centred on the face.
class TestGlyphButton : public QObject
{
    Q_OBJECT

    static constexpr QRgb green = qRgb(0, 255, 0);
    static constexpr QRgb purple = qRgb(128, 0, 128);

    // Two 16 x 16 images, opaque green but for the bottom-left pixel that names the transparent
    // colour: the drawn glyph is exactly where green is.
    static QImage solidStrip()
    {
        QImage strip(2 * GlyphButton::glyphSize, GlyphButton::glyphSize, QImage::Format_RGB32);
        strip.fill(green);
        strip.setPixel(0, GlyphButton::glyphSize - 1, purple);
        strip.setPixel(GlyphButton::glyphSize, GlyphButton::glyphSize - 1, purple);
        return strip;
    }

    static QRect extentOf(const QImage &image, const std::function<bool(QRgb)> &wanted, int fromX = 0)
    {
        QRect extent;
        for (int y = 0; y < image.height(); ++y)
            for (int x = fromX; x < image.width(); ++x)
                if (wanted(image.pixel(x, y)))
                    extent |= QRect(x, y, 1, 1);
        return extent;
    }

private Q_SLOTS:
    void blockIsCentred_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QSize>("size");
        QTest::newRow("OK") << " OK" << 32 << true << QSize(361, 97);
        QTest::newRow("Změnit text") << " Změnit text" << 19 << false << QSize(361, 49);
        QTest::newRow("Informace o programu") << "Informace o programu" << 19 << false << QSize(361, 49);
    }

    void blockIsCentred()
    {
        QFETCH(QString, caption);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(QSize, size);
        QWidget window;
        window.resize(size + QSize(20, 20));
        GlyphButton button(caption, solidStrip(), &window);
        button.setGeometry(QRect(QPoint(10, 10), size));
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        button.setFont(font);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage image = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = image.devicePixelRatio();
        QCOMPARE(image.width(), qRound(size.width() * ratio));
        qInfo("device pixel ratio %.2f", ratio);

        const QRect glyph = extentOf(image, [](QRgb rgb) { return rgb == green; });
        QCOMPARE(glyph.size(), QSize(GlyphButton::glyphSize, GlyphButton::glyphSize));
        QVERIFY2(extentOf(image, [](QRgb rgb) { return rgb == purple; }).isNull(), "the transparent colour was drawn");

        // The block: the glyph's 16 pixels, the gap and the caption's advance, in device pixels.
        const qreal gap = GlyphButton::spacing * ratio;
        const qreal block = GlyphButton::glyphSize + gap + QFontMetrics(font).horizontalAdvance(caption) * ratio;
        const qreal blockLeft = (image.width() - block) / 2;
        QVERIFY2(qAbs(glyph.left() - blockLeft) <= 1,
                 qPrintable(QString("glyph at %1, the centred block starts at %2").arg(glyph.left()).arg(blockLeft)));
        QVERIFY(qAbs(glyph.center().y() + 0.5 - image.height() / 2.0) <= 1);

        // The caption: the dark pixels right of the glyph, within the block and after the gap.
        const QRect text = extentOf(
            image, [](QRgb rgb) { return qGray(rgb) < 100; }, glyph.right() + 1);
        QVERIFY(!text.isNull());
        QVERIFY2(text.left() >= glyph.right() + gap,
                 qPrintable(QString("caption at %1, glyph ends at %2").arg(text.left()).arg(glyph.right())));
        QVERIFY2(text.right() <= blockLeft + block + 1,
                 qPrintable(QString("caption ends at %1, the block at %2").arg(text.right()).arg(blockLeft + block)));

        // Held down, the block moves one layout pixel right and down.
        button.setDown(true);
        const QImage down = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
        button.setDown(false);
        const QRect moved = extentOf(down, [](QRgb rgb) { return rgb == green; });
        QCOMPARE(moved, glyph.translated(qRound(ratio), qRound(ratio)));
    }
};

KAVORIN_WIDGET_TEST_MAIN(TestGlyphButton)
#include "tst_glyphbutton.moc"
