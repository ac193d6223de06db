// SPDX-License-Identifier: MIT
#include "core/errors.h"
#include "support/formfixture.h"
#include "ui/qt/application.h"
#include "ui/qt/controls.h"
#include "ui/qt/vectorpicture.h"

#include <stdexcept>

#include <QCursor>
#include <QElapsedTimer>
#include <QStyle>
#include <QToolTip>

// Follows the pointer as Qt delivers its moves, and times a hint from the pointer's last move to
// the hint's appearance. Parks the pointer off the window when it goes, so that no later test
// meets a hovered button.
class HintClock : public QObject
{
public:
    // Installed on the application object, the filter sees events before they reach the widgets
    // they are meant for. Qt drops the filter when this object is destroyed, so a HintClock on a
    // test's stack stops watching when the test returns, also after a failed check.
    HintClock() { qApp->installEventFilter(this); }
    ~HintClock() override { QCursor::setPos(0, 0); }

    // Clearing the old time before the move arms the clock for the next hint. A null position, the
    // default, makes QTest::mouseMove aim at the widget's centre, so asking for exactly (0, 0)
    // also lands in the centre.
    void moveTo(QWidget *widget, QPoint position = {})
    {
        m_shownAfter = -1;
        QTest::mouseMove(widget, position);
    }
    // Null until a move has reached some widget, and null again once that widget is destroyed.
    QWidget *pointerOver() const { return m_over; }
    // Milliseconds from the last delivered move to the hint, or -1 while no hint has appeared
    // since the last moveTo().
    qint64 shownAfter() const { return m_shownAfter; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Native window objects receive mouse moves too and are not widgets. The type test keeps
        // them out, which the static_cast below depends on.
        if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
            m_over = static_cast<QWidget *>(watched);
            // Each delivered move restarts the count, so the time runs from the pointer's last
            // move and not from the call of moveTo().
            m_sinceMove.start();
        } else if (event->type() == QEvent::Show && watched->inherits("QTipLabel") && m_shownAfter < 0) {
            // QTipLabel is Qt's internal tooltip window, which has no public type, hence the test
            // by class name. Since the time must still be negative, only the first appearance
            // after a moveTo() counts; a later one leaves the value as it is.
            m_shownAfter = m_sinceMove.elapsed();
        }
        // Returning false lets every event go on to its receiver, so watching does not alter how
        // hints behave.
        return false;
    }

private:
    QPointer<QWidget> m_over;
    QElapsedTimer m_sinceMove;
    qint64 m_shownAfter = -1;
};

// The window as it opens: frame, layout, keyboard and focus, the error box and the about box.
class TestForm1 : public QObject
{
    Q_OBJECT

    std::optional<OpenedWindow> opened;

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around every test function and every data row, so each
    // row starts with a newly opened window and no row sees another's edits or mode. cleanup()
    // runs even when a check has ended the test early.
    void init() { opened.emplace(); }
    void cleanup() { opened.reset(); }

    void windowSettings()
    {
        QVERIFY2(Form1, "the window's form is Form1");
        QCOMPARE(opened->form->windowTitle(), QString("KavorinLumex 0.6"));
        // Equal size, minimum and maximum make the window impossible to resize, which the fixed
        // rectangles in layout_data() rely on.
        QCOMPARE(opened->form->size(), QSize(632, 450));
        QCOMPARE(opened->form->minimumSize(), QSize(632, 450));
        QCOMPARE(opened->form->maximumSize(), QSize(632, 450));
        const Qt::WindowFlags flags = opened->form->windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(flags & Qt::WindowTitleHint);
        for (const Qt::WindowType unwanted : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                              Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
            QVERIFY2(!(flags & unwanted), "the title bar offers a button or a system menu");
        // QFont::pixelSize() is -1 for a font sized in points, so this also checks that the size
        // was set in pixels and does not vary with the screen's resolution.
        QCOMPARE(opened->form->font().pixelSize(), 11);
        // The layout's pixel sizes hold for this face; another would need the layout rescaled.
        QCOMPARE(QFontInfo(opened->form->font()).family(), QString("Liberation Sans"));
        QVERIFY(!opened->form->windowIcon().isNull());
        QVERIFY(!opened->form->Timer1->isActive());
        QCOMPARE(opened->form->Timer1->interval(), 10000);
        // A coarse timer may be off by 5 %, which would be up to half a second on these 10000 ms.
        QCOMPARE(opened->form->Timer1->timerType(), Qt::PreciseTimer);
    }

    // How many pixels of the picture have exactly this colour.
    static int pixelsOf(const QImage &image, QRgb colour)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == colour;
        return count;
    }

    void pictureFillsItsRectangle()
    {
        showActive(opened->form.get());
        // In RGB32 every pixel reads back with alpha 255, just as qRgb() builds its values.
        // Without the conversion an exact comparison could fail on alpha although the colour
        // matches.
        const QImage picture = opened->form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The picture is 237 x 201, which is 47637 pixels. The lower bounds below therefore ask
        // for about 31 % pure white, 6 % pure black and nearly 2 % of the exact grey; blended edge
        // pixels count for none of them.
        const QRgb face = opened->form->palette().color(QPalette::Window).rgb();
        // The scroll's white sheet, black outline and grey shading, on the window's face where it has
        // nothing: the seal's ribbon reaches the bottom-left corner, the rolls almost reach the right edge.
        QVERIFY2(pixelsOf(picture, qRgb(255, 255, 255)) > 15000, "no sheet");
        QVERIFY2(pixelsOf(picture, qRgb(0, 0, 0)) > 3000, "no outline");
        QVERIFY2(pixelsOf(picture, qRgb(127, 127, 127)) > 800, "no shading");
        QCOMPARE(picture.pixel(2, 2), face);
        QCOMPARE(picture.pixel(230, 2), face);
        QCOMPARE(picture.pixel(150, 100), qRgb(255, 255, 255));
        QCOMPARE(picture.pixel(64, 112), qRgb(127, 127, 127)); // the seal's middle
        QCOMPARE(picture.pixel(150, 198), qRgb(0, 0, 0));      // the lower roll's shadow
        QCOMPARE(opened->form->Image1->sizeHint(), QSize(237, 201));
    }

    void windowIconAtEverySize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("offered"); // given to the window manager as the window appears
        for (const int size : {16, 32, 48, 64})
            QTest::addRow("%d px", size) << size << true;
        for (const int size : {128, 256})
            QTest::addRow("%d px", size) << size << false;
    }

    void windowIconAtEverySize()
    {
        QFETCH(int, size);
        QFETCH(bool, offered);
        const QIcon icon = opened->form->windowIcon();
        // The larger sizes must be missing from the list and not merely be allowed to be missing:
        // the comparison is with the row's flag, so offering 128 px would fail its row.
        QCOMPARE(icon.availableSizes().contains(QSize(size, size)), offered);
        // An icon made of stored pixmaps returns nothing larger than its largest one. The 128 and
        // 256 px rows, whose sizes are not listed as available, thus pass only if the icon can
        // draw itself at the size asked for.
        const QImage image = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(size, size));
        // A light-grey scroll with a black outline, transparent around it.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size - 1, 0)), 0);
        // The sample point scales with the icon: (8, 10) at 16 px and (128, 160) at 256 px. As
        // qRgb() carries alpha 255, the comparison also requires the point to be fully opaque.
        const QRgb middle = image.pixel(size / 2, size * 5 / 8);
        QCOMPARE(middle, qRgb(0xc8, 0xc8, 0xc8));
        int outline = 0; // dark enough for a black line, also where a small size blends it
        // The alpha test has to accompany the grey test: a fully transparent pixel reads as colour
        // 0 and would otherwise count as black outline.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                outline += qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 0x70;
        // The length of a line grows with the edge of the icon and not with its area, so the
        // minimum grows the same way: 16 dark pixels at 16 px, 256 at 256 px.
        QVERIFY2(outline >= size, qPrintable(QString("%1 outline pixels").arg(outline)));
    }

    void componentsCarryTheirNames()
    {
        MainWindow *form = opened->form.get();
        QCOMPARE(form->objectName(), QString("Form1"));
        const QList<QPair<QObject *, QString>> components = {
            {form->Memo1, "Memo1"},     {form->Label1, "Label1"},   {form->Image1, "Image1"},
            {form->BitBtn1, "BitBtn1"}, {form->BitBtn2, "BitBtn2"}, {form->BitBtn3, "BitBtn3"},
            {form->Button1, "Button1"}, {form->Button2, "Button2"}, {form->CheckBox1, "CheckBox1"},
            {form->Timer1, "Timer1"},   {form->Label2, "Label2"}};
        // The pointer found by name has to be the member itself, and a direct child of the form.
        // widgetNamed() and the data tables of the other tests reach the controls through these
        // names.
        for (const auto &[component, name] : components)
            QCOMPARE(form->findChild<QObject *>(name, Qt::FindDirectChildrenOnly), component);
    }

    void form1IsClearedWithItsWindow()
    {
        QVERIFY(Form1);
        // Destroying the window must also clear the global pointer, or code that tests Form1
        // afterwards would follow a dangling pointer. cleanup() then finds the form already gone,
        // which an empty smart pointer allows.
        opened->form.reset();
        QCOMPARE(Form1, nullptr);
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("hint");
        // Controls without a colour of their own are expected to follow the application palette,
        // so these two values are read at run time and not written into the table.
        const QColor windowText = QApplication::palette().color(QPalette::WindowText);
        const QColor buttonText = QApplication::palette().color(QPalette::ButtonText);
        QTest::newRow("Label1") << "Label1" << QRect(240, 6, 162, 37) << "Informace:" << 32 << true << QColor(0, 0, 255)
                                << true << "";
        QTest::newRow("Image1") << "Image1" << QRect(12, 244, 237, 201) << "" << 11 << false << windowText << true
                                << "";
        // The banner is hidden at first, so its row has visible false. layout() switches to edit
        // mode before it measures this label.
        QTest::newRow("Label2") << "Label2" << QRect(64, 16, 153, 16) << "  Úprava textu aktivní  " << 13 << true
                                << QColor(255, 255, 0) << false << "";
        QTest::newRow("Memo1") << "Memo1" << QRect(18, 60, 601, 157) << "Nazdar\r\n"
                               << 16 << false << QColor(255, 0, 0) << true << "";
        QTest::newRow("BitBtn1") << "BitBtn1" << QRect(258, 222, 361, 97) << " OK" << 32 << true << buttonText << true
                                 << "ukončí program...";
        QTest::newRow("BitBtn2") << "BitBtn2" << QRect(258, 330, 361, 49) << " Změnit text" << 19 << false << buttonText
                                 << true << "Přepne se do režimu úpravy textu";
        QTest::newRow("BitBtn3") << "BitBtn3" << QRect(258, 390, 361, 49) << "Informace o programu" << 19 << false
                                 << buttonText << true << "About";
        QTest::newRow("Button1") << "Button1" << QRect(258, 221, 361, 156) << "Uložit text" << 24 << true << buttonText
                                 << false << "Uložit nový text a vrátit se do normálního režimu";
        QTest::newRow("Button2") << "Button2" << QRect(258, 376, 361, 63) << "Storno" << 16 << true << buttonText
                                 << false << "Neukládat provedené změny v textu a návrat do normálního režimu";
        QTest::newRow("CheckBox1") << "CheckBox1" << QRect(20, 224, 229, 17) << "Příště po 10 sek. automaticky zavřít"
                                   << 11 << false << windowText << true
                                   << "Zaškrtnete-li toto políčko, program se při příštím spuštění po 10 "
                                      "sekundách automaticky zavře.";
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(QColor, colour);
        QFETCH(bool, visible);
        QFETCH(QString, hint);
        MainWindow *form = opened->form.get();

        QWidget *widget = widgetNamed(name);
        QVERIFY(widget);

        // isVisibleTo() tells whether the control would show if the form were shown, so the answer
        // is right even before the window is on the screen.
        QCOMPARE(widget->isVisibleTo(form), visible);
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // Labels size themselves to their text when they are shown (the banner in edit mode);
            // the face decides the last pixels.
            showActive(form);
            // A hidden label has not yet taken the size of its text. Clicking BitBtn2 enters edit
            // mode, which shows the banner, and only then do the position and size checks mean
            // anything.
            if (!visible)
                form->BitBtn2->click();
            QVERIFY(label->isVisible());
            QCOMPARE(label->pos(), geometry.topLeft());
            QCOMPARE(label->size(), label->sizeHint());
            // The size may differ from the table by an eighth. For Label1, 162 x 37, that allows
            // 20 px in width and 4 px in height; for Label2, 153 x 16, it allows 19 and 2. The
            // position has no such tolerance.
            QVERIFY2(qAbs(label->width() - geometry.width()) <= geometry.width() / 8 &&
                         qAbs(label->height() - geometry.height()) <= geometry.height() / 8,
                     qPrintable(QString("%1 is %2 x %3").arg(name).arg(label->width()).arg(label->height())));
            QCOMPARE(label->text(), text);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY2(label->autoFillBackground(), "labels are opaque");
            QCOMPARE(label->palette().color(QPalette::WindowText), colour);
        } else {
            QCOMPARE(widget->geometry(), geometry);
        }
        // CheckBox1 is a QAbstractButton as well, so its ButtonText colour has to equal the window
        // text colour given in its row.
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            QCOMPARE(button->text(), text);
            QCOMPARE(button->palette().color(QPalette::ButtonText), colour);
        }
        if (name == "Memo1") {
            QCOMPARE(form->Memo1->text(), text);
            QCOMPARE(form->Memo1->palette().color(QPalette::Text), colour);
            QCOMPARE(form->Memo1->palette().color(QPalette::Base), form->palette().color(QPalette::Button));
            QCOMPARE(form->Memo1->frameShape(), QFrame::NoFrame);
            QCOMPARE(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(form->Memo1->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
            QCOMPARE(form->Memo1->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
            QVERIFY(form->Memo1->isReadOnly());
            // In edit mode the memo accepts typing. Without this setting Tab would insert a
            // character there and the focus could not leave the memo, which would break the round
            // trip in tabOrder().
            QVERIFY(form->Memo1->tabChangesFocus());
        }
        QCOMPARE(widget->font().pixelSize(), pixelSize);
        QCOMPARE(widget->font().bold(), bold);
        QCOMPARE(widget->toolTip(), hint);
        // Controls without a hint are left out because nothing is required of their duration; Qt's
        // default is -1, which derives the time from the length of the text.
        if (!hint.isEmpty())
            QCOMPARE(widget->toolTipDuration(), 2500);
        // Everything but labels and the picture must accept focus, including Button1 and Button2
        // while they are still hidden at the start.
        const bool takesFocus = !qobject_cast<QLabel *>(widget) && !qobject_cast<VectorPicture *>(widget);
        QCOMPARE(widget->focusPolicy() != Qt::NoFocus, takesFocus);
    }

    void editButtonsCoverTheGlyphButtons()
    {
        // Button1 covers rows 221 to 376 and Button2 rows 376 to 438, both over columns 258 to
        // 618. Together they reach from the top of BitBtn1 at 222 to the bottom of BitBtn3 at 438,
        // so no part of a glyph button stays in sight in edit mode.
        const QRect covered = opened->form->Button1->geometry().united(opened->form->Button2->geometry());
        for (QWidget *button : {opened->form->BitBtn1, opened->form->BitBtn2, opened->form->BitBtn3})
            QVERIFY(covered.contains(button->geometry()));
        // Later components lie above earlier ones: Button2 wins the shared row.
        const QList<QObject *> order = opened->form->children();
        // For widgets the order of children() is also the stacking order, and raise() or lower()
        // would change it. Row 376 belongs to both edit buttons, so the order decides which of
        // them is drawn and clicked there.
        QVERIFY(order.indexOf(opened->form->Button2) > order.indexOf(opened->form->Button1));
        QVERIFY(order.indexOf(opened->form->Button1) > order.indexOf(opened->form->BitBtn3));
    }

    // Where the pixels of one colour lie in the button's picture.
    static QRect extentOf(const QImage &image, QRgb colour)
    {
        // A null rectangle united with another gives the other, so the first match sets the
        // extent. With no match the result stays null, which callers test to learn that the colour
        // does not occur.
        QRect extent;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour)
                    extent |= QRect(x, y, 1, 1);
        return extent;
    }

    void glyphButtonsDrawTheirGlyphAndCaption_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRgb>("transparent");
        QTest::newRow("BitBtn1") << "BitBtn1" << qRgb(128, 0, 128);
        QTest::newRow("BitBtn2") << "BitBtn2" << qRgb(128, 128, 0);
        QTest::newRow("BitBtn3") << "BitBtn3" << qRgb(128, 128, 0);
    }

    void glyphButtonsDrawTheirGlyphAndCaption()
    {
        QFETCH(QString, name);
        QFETCH(QRgb, transparent);
        auto *button = static_cast<GlyphButton *>(widgetNamed(name));
        showActive(opened->form.get());
        const QImage up = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // setDown() changes only the look and emits no clicked signal, so even BitBtn1 can be
        // drawn pressed without ending the program.
        button->setDown(true);
        const QImage down = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        button->setDown(false);

        // The transparent colour differs between the glyphs, so each row names its own. An exact
        // match anywhere on the button, not just in the glyph's area, fails the test.
        QVERIFY2(extentOf(up, transparent).isNull(), "the glyph's transparent colour was drawn");
        const QRect glyph = extentOf(up, qRgb(255, 0, 0)); // every glyph has red in it
        QVERIFY(!glyph.isNull());
        QVERIFY(glyph.width() <= GlyphButton::glyphSize && glyph.height() <= GlyphButton::glyphSize);
        QCOMPARE(extentOf(down, qRgb(255, 0, 0)), glyph.translated(1, 1));
        // Glyph, gap and caption form one block in the middle of the face.
        // Glyph, gap and caption form one block in the middle of the face: every pixel that
        // differs from its row's face colour, inside the frame and the focus rectangle.
        QRect block;
        // Each row is compared with its own pixel at x = 6 because a style may shade the face from
        // top to bottom. One reference colour for the whole button would turn such shading into
        // part of the block.
        for (int y = 6; y < up.height() - 6; ++y)
            for (int x = 6; x < up.width() - 6; ++x)
                if (up.pixel(x, y) != up.pixel(6, y))
                    block |= QRect(x, y, 1, 1);
        QVERIFY(block.contains(glyph));
        // A block wider than glyph plus gap shows that a caption was drawn; the glyph alone would
        // satisfy the check above.
        QVERIFY(block.width() > GlyphButton::glyphSize + GlyphButton::spacing);
        // Two pixels of play absorb rounding and the uneven edges of letters. On the 361 px wide
        // face the middle is 180, so the block's centre may lie from 178 to 182.
        QVERIFY2(
            qAbs(block.center().x() - button->width() / 2) <= 2,
            qPrintable(
                QString("block %1..%2 on a face %3 wide").arg(block.left()).arg(block.right()).arg(button->width())));
        QVERIFY(qAbs(block.center().y() - button->height() / 2) <= 2);
    }

    void hintsShowAfterHalfASecond()
    {
        // Qt takes the waiting time for tooltips from the application's style, so the value can be
        // read there without waiting for a hint.
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
    }

    // At rest a hint comes after half a second; it goes as soon as the pointer leaves its control;
    // moving straight on to the next control brings that one's hint after the short delay.
    void hintsComeAndGoWithThePointer()
    {
        MainWindow *form = opened->form.get();
        showActive(form);
        HintClock clock;
        // This spot is bare form. Starting from it makes the next move a real entry into BitBtn2,
        // wherever the pointer stood before.
        clock.moveTo(form, {10, 30});
        clock.moveTo(form->BitBtn2);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
        QCOMPARE(QToolTip::text(), form->BitBtn2->toolTip());
        // Qt's coarse timers may fire up to 5 % early, and Qt starts its timer a moment before the
        // clock sees the move: nowhere near the 50 ms of the follow-on.
        QVERIFY2(clock.shownAfter() >= Application::hintDelay * 9 / 10,
                 qPrintable(QString("shown after %1 ms at rest").arg(clock.shownAfter())));

        // In normal mode BitBtn2 ends at y = 378 and BitBtn3 begins at 390, so 384 is bare form.
        // Button2 would cover this point, but it is hidden outside edit mode.
        clock.moveTo(form, {400, 384}); // the gap between " Změnit text" and "Informace o programu"
        QTRY_COMPARE(clock.pointerOver(), static_cast<QWidget *>(form));
        // There is no waiting here on purpose: once the move has arrived the hint must already be
        // gone, not merely fade after its 2500 ms.
        QVERIFY2(!QToolTip::isVisible(), "the hint stays after the pointer left its control");

        clock.moveTo(form->BitBtn3);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
        QCOMPARE(QToolTip::text(), form->BitBtn3->toolTip());
        // moveTo() cleared the earlier time, so this is the second hint's own delay. Staying under
        // the full resting delay is what tells the quick follow-on from a fresh start.
        QVERIFY2(clock.shownAfter() < Application::hintDelay,
                 qPrintable(QString("shown after %1 ms straight on").arg(clock.shownAfter())));
    }

    void anyKeyPressTakesTheHintDown_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Shift") << int(Qt::Key_Shift);
        QTest::newRow("Control") << int(Qt::Key_Control);
        QTest::newRow("a letter") << int(Qt::Key_A);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }

    void anyKeyPressTakesTheHintDown()
    {
        QFETCH(int, key);
        MainWindow *form = opened->form.get();
        showActive(form);
        HintClock clock;
        clock.moveTo(form, {10, 30});
        // The hint comes after the pointer rests; on a loaded display a move can go unseen, so
        // the pointer moves again by a pixel until it does.
        for (int nudge = 0; nudge < 10 && !QToolTip::isVisible(); ++nudge) {
            // The offset alternates between 0 and 1 px, so every attempt is a real change of
            // position; a move to the same point might produce no event at all.
            clock.moveTo(form->CheckBox1, form->CheckBox1->rect().center() + QPoint(nudge % 2, 0));
            // The result is not needed, since the loop condition and the check after the loop ask
            // again. Ten attempts of at most 2000 ms bound the wait at about 20 seconds.
            [[maybe_unused]] const bool shown = QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000);
        }
        QVERIFY2(QToolTip::isVisible(), "no hint came");
        // The key goes to the focused memo and not to the check box under the pointer, so the hint
        // has to give way to keys sent anywhere. The last check makes sure that the key did not
        // move the focus either.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY2(!QToolTip::isVisible(), "the hint stays after a key press");
        QCOMPARE(QApplication::focusWidget(), form->Memo1);
    }

    void focusStartsInTheMemo()
    {
        showActive(opened->form.get());
        QCOMPARE(QApplication::focusWidget(), opened->form->Memo1);
    }

    void tabOrder_data()
    {
        QTest::addColumn<bool>("editMode");
        QTest::addColumn<QStringList>("forwards");
        QTest::newRow("normal mode skips hidden buttons")
            << false << QStringList{"BitBtn1", "BitBtn2", "BitBtn3", "CheckBox1", "Memo1"};
        // The three bitmap buttons lie under "Uložit text" and "Storno": a focus there would be
        // shown nowhere.
        QTest::newRow("edit mode skips the covered buttons")
            << true << QStringList{"Button1", "Button2", "CheckBox1", "Memo1"};
    }

    void tabOrder()
    {
        QFETCH(bool, editMode);
        QFETCH(QStringList, forwards);
        showActive(opened->form.get());
        // Through edit mode and back first: normal mode gives the covered buttons back.
        opened->form->BitBtn2->click();
        // Button2 leaves edit mode again, so the normal row tests a window whose buttons have been
        // covered and given back, not one that was never switched.
        if (!editMode)
            opened->form->Button2->click();
        opened->form->Memo1->setFocus();
        // Starting at the memo, each list ends with Memo1, which proves that the order closes into
        // a full circle without an extra stop.
        for (const QString &expected : forwards) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(nameOf(QApplication::focusWidget()), expected);
        }
        // The way back is derived from the way there. Reversing puts Memo1 first, where the focus
        // already is, so it moves to the end. Edit mode's Button1, Button2, CheckBox1, Memo1
        // becomes CheckBox1, Button2, Button1, Memo1.
        QStringList backwards = forwards;
        std::reverse(backwards.begin(), backwards.end());
        backwards.removeFirst();
        backwards.append("Memo1");
        for (const QString &expected : backwards) {
            // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(nameOf(QApplication::focusWidget()), expected);
        }
    }

    void arrowKeysMoveAmongButtons_data()
    {
        QTest::addColumn<bool>("editMode");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        // In these rows Right and Down step forwards along the tab order, Left and Up backwards.
        // The edit mode rows also guard against the covered buttons: Up from Button1 has to reach
        // Memo1 and not BitBtn3, which lies out of sight beneath.
        QTest::newRow("right") << false << "BitBtn1" << int(Qt::Key_Right) << "BitBtn2";
        QTest::newRow("down") << false << "BitBtn2" << int(Qt::Key_Down) << "BitBtn3";
        QTest::newRow("left") << false << "BitBtn2" << int(Qt::Key_Left) << "BitBtn1";
        QTest::newRow("up") << false << "BitBtn3" << int(Qt::Key_Up) << "BitBtn2";
        QTest::newRow("down from the last button to the box") << false << "BitBtn3" << int(Qt::Key_Down) << "CheckBox1";
        QTest::newRow("up from the box") << false << "CheckBox1" << int(Qt::Key_Up) << "BitBtn3";
        QTest::newRow("edit mode: up past the covered buttons") << true << "Button1" << int(Qt::Key_Up) << "Memo1";
        QTest::newRow("edit mode: left past the covered buttons") << true << "Button1" << int(Qt::Key_Left) << "Memo1";
        QTest::newRow("edit mode: down to Storno") << true << "Button1" << int(Qt::Key_Down) << "Button2";
        QTest::newRow("edit mode: up from the box") << true << "CheckBox1" << int(Qt::Key_Up) << "Button2";
    }

    void arrowKeysMoveAmongButtons()
    {
        QFETCH(bool, editMode);
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        showActive(opened->form.get());
        if (editMode)
            opened->form->BitBtn2->click();
        widgetNamed(from)->setFocus();
        QTest::keyClick(widgetNamed(from), Qt::Key(key));
        QCOMPARE(nameOf(QApplication::focusWidget()), to);
    }

    void enterPressesTheActiveButton_data()
    {
        QTest::addColumn<bool>("editMode");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("pressed");
        // An empty third column means that no button may be clicked at all.
        QTest::newRow("memo keeps Enter") << false << "Memo1"
                                          << "";
        QTest::newRow("focused OK button") << false << "BitBtn1"
                                           << "BitBtn1";
        QTest::newRow("focused edit button") << false << "BitBtn2"
                                             << "BitBtn2";
        QTest::newRow("check box: the default button") << false << "CheckBox1"
                                                       << "BitBtn1";
        QTest::newRow("window itself: the default button") << false << "Form1"
                                                           << "BitBtn1";
        // " OK" lies under "Uložit text": Enter must not end the program and drop the typed text.
        QTest::newRow("edit mode, check box: no button") << true << "CheckBox1"
                                                         << "";
        QTest::newRow("edit mode, window itself: no button") << true << "Form1"
                                                             << "";
        QTest::newRow("edit mode, focused Uložit text") << true << "Button1"
                                                        << "Button1";
    }

    void enterPressesTheActiveButton()
    {
        QFETCH(bool, editMode);
        QFETCH(QString, focus);
        QFETCH(QString, pressed);
        showActive(opened->form.get());
        // This has to come before the key press, because three of the rows end in a click on
        // BitBtn1, the button that closes the program.
        keepOkFromExiting(opened->form.get());
        if (editMode)
            opened->form->BitBtn2->click();
        // widgetNamed() searches only below the form and so can never find the form itself, which
        // is why that name is handled apart.
        QWidget *target = focus == "Form1" ? opened->form.get() : widgetNamed(focus);
        QVERIFY(target);
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        // Comparing the whole list of clicks, and not just whether the expected button was among
        // them, also catches a second button being pressed by the same key.
        const QStringList clicks = clicksDuring([&] { QTest::keyClick(target, Qt::Key_Return); });
        QCOMPARE(clicks, pressed.isEmpty() ? QStringList() : QStringList{pressed});
        // Escape must press nothing in either mode. It is sent to whatever has the focus now,
        // since the click before it may have changed the mode and hidden the first target.
        QCOMPARE(clicksDuring([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }), QStringList());
    }

    void focusedButtonsShowTheFocusRectangle_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("editMode");
        QTest::newRow("Uložit text") << "Button1" << true;
        QTest::newRow("Storno") << "Button2" << true;
        QTest::newRow("Informace o programu") << "BitBtn3" << false;
    }

    // The dotted rectangle 4 px inside the edge, within the dark frame the focused button wears.
    void focusedButtonsShowTheFocusRectangle()
    {
        QFETCH(QString, button);
        QFETCH(bool, editMode);
        showActive(opened->form.get());
        if (editMode)
            opened->form->BitBtn2->click();
        auto *pushButton = qobject_cast<QPushButton *>(widgetNamed(button));
        const auto look = [pushButton] { return pushButton->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        opened->form->Memo1->setFocus();
        // The reference picture is taken while the memo has the focus, so pixels that differ later
        // are due to the button's focus.
        const QImage unfocused = look();
        // Styles draw the focus rectangle once the keyboard has moved the focus.
        for (int tabs = 0; tabs < 10 && QApplication::focusWidget() != pushButton; ++tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), pushButton);
        const QImage focused = look();
        // QRect edges are inclusive. On Button1, 361 x 156, the rectangle runs from 4 to 355
        // across and from 4 to 150 down.
        const QRect inside = pushButton->rect().adjusted(4, 4, -5, -5);
        int changed = 0, perimeter = 0;
        for (int x = inside.left(); x <= inside.right(); ++x)
            for (const int y : {inside.top(), inside.bottom()}) {
                changed += focused.pixel(x, y) != unfocused.pixel(x, y);
                ++perimeter;
            }
        // The corners were counted with the horizontal edges, so the vertical ones leave them out
        // and each pixel counts once. Button1 gives 704 + 290 = 994 pixels.
        for (int y = inside.top() + 1; y < inside.bottom(); ++y)
            for (const int x : {inside.left(), inside.right()}) {
                changed += focused.pixel(x, y) != unfocused.pixel(x, y);
                ++perimeter;
            }
        // A dotted line leaves gaps, so a third of the perimeter is enough: 331 of the 994 pixels
        // on Button1.
        QVERIFY2(changed >= perimeter / 3,
                 qPrintable(QString("%1 of %2 pixels of the focus rectangle drawn").arg(changed).arg(perimeter)));
    }

    void onlyTheActiveButtonWearsTheFrame_data()
    {
        QTest::addColumn<bool>("editMode");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("active");
        QTest::newRow("memo: the default button") << false << "Memo1"
                                                  << "BitBtn1";
        QTest::newRow("edit button") << false << "BitBtn2"
                                     << "BitBtn2";
        QTest::newRow("about button") << false << "BitBtn3"
                                      << "BitBtn3";
        QTest::newRow("save button in edit mode") << true << "Button1"
                                                  << "Button1";
        QTest::newRow("check box: the default button") << false << "CheckBox1"
                                                       << "BitBtn1";
    }

    // The outermost ring of the button's pixels, and the middle of each of its four sides.
    static QList<QRgb> ring(const QImage &image)
    {
        QList<QRgb> pixels;
        const int right = image.width() - 1, bottom = image.height() - 1;
        for (int x = 0; x <= right; ++x)
            pixels << image.pixel(x, 0) << image.pixel(x, bottom);
        // The first loop already took the corners, so this one starts at 1 and stops before the
        // bottom row.
        for (int y = 1; y < bottom; ++y)
            pixels << image.pixel(0, y) << image.pixel(right, y);
        return pixels;
    }
    static QList<QRgb> sides(const QImage &image)
    {
        const int right = image.width() - 1, bottom = image.height() - 1;
        return {image.pixel(right / 2, 0), image.pixel(right / 2, bottom), image.pixel(0, bottom / 2),
                image.pixel(right, bottom / 2)};
    }

    void onlyTheActiveButtonWearsTheFrame()
    {
        QFETCH(bool, editMode);
        QFETCH(QString, focus);
        QFETCH(QString, active);
        showActive(opened->form.get());
        if (editMode)
            opened->form->BitBtn2->click();
        widgetNamed(focus)->setFocus();
        QCOMPARE(nameOf(QApplication::focusWidget()), focus);
        // The program's own answer is checked before the drawing, so a failure tells a wrong
        // choice of button from a right choice drawn wrongly.
        QCOMPARE(nameOf(controls::activeButton(opened->form.get())), active);

        // The active button's edge is the dark frame all round; every other button's edge looks
        // the same as any plain button's, the default button's included.
        const QRgb dark = opened->form->palette().color(QPalette::Shadow).rgb();
        QMap<QString, QList<QRgb>> plainSides;
        for (QPushButton *button : opened->form->findChildren<QPushButton *>()) {
            if (!button->isVisible())
                continue;
            // grab() renders the widget itself and does not copy the screen, so a button lying
            // beneath another still yields its own picture.
            const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (button->objectName() == active) {
                QVERIFY2(ring(image) == QList<QRgb>(ring(image).size(), dark),
                         qPrintable(active + " lacks the dark frame"));
            } else {
                plainSides.insert(button->objectName(), sides(image));
                QVERIFY2(!sides(image).contains(dark), qPrintable(button->objectName() + " wears the dark frame"));
            }
        }
        // With fewer than two plain buttons the comparison below would prove nothing. Normal mode
        // shows three buttons, one of them active, which leaves two. In the edit mode row Button2
        // alone would not do, so the covered buttons must still count as visible there.
        QVERIFY(plainSides.size() >= 2);
        for (auto it = plainSides.cbegin(); it != plainSides.cend(); ++it)
            QVERIFY2(it.value() == plainSides.first(),
                     qPrintable(it.key() + " looks different from " + plainSides.firstKey()));
    }

    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The rows lie on both sides of the full stop in character order. Endings up to it, such
        // as '!', ',' and '-', leave the text alone; endings after it, from '/' through digits and
        // letters, gain a full stop. An empty message has no last character and stays empty.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("ends in a full stop") << "Done."
                                             << "Done.";
        QTest::newRow("ends in an exclamation mark") << "Stop!"
                                                     << "Stop!";
        QTest::newRow("ends in a comma") << "a,"
                                         << "a,";
        QTest::newRow("ends in a hyphen") << "a-"
                                          << "a-";
        QTest::newRow("ends in a slash") << "a/"
                                         << "a/.";
        QTest::newRow("ends in a digit") << "I/O error 28"
                                         << "I/O error 28.";
        QTest::newRow("ends in a letter") << "File not found"
                                          << "File not found.";
        QTest::newRow("ends in a Czech letter") << "Chyba č"
                                                << "Chyba č.";
    }

    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(Application::errorBoxText(message), shown);
    }

    void errorBoxShowsMarkupAsText()
    {
        // The watcher has to exist before guarded() is called: the error box is modal, so the
        // lines after the call run only once the box has been closed.
        ModalWatcher watcher;
        Application::guarded([] { throw EInvalidOperation("<b>bold</b> & <i>x</i>"); });
        QCOMPARE(watcher.boxes.size(), 1);
        const SeenBox box = watcher.boxes.first();
        // The tags must appear literally, and the closing '>' counts as an ending that gains a
        // full stop.
        QCOMPARE(box.text, QString("<b>bold</b> & <i>x</i>."));
        QCOMPARE(box.textFormat, Qt::PlainText);
        QCOMPARE(box.title, QString("KavorinLumex"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{"OK"});
        QCOMPARE(box.buttonIcons, 0);
    }

    // A failure that is none of the program's own still ends the handler in the error box, and
    // the program goes on: running out of memory says so in the program's words, any other
    // says what it is.
    void foreignFailuresEndInTheErrorBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        // The wording of std::bad_alloc varies between standard libraries, so the expected text is
        // the program's own. The other row expects the exception's own text with a full stop
        // added, as errorBoxText() does.
        QTest::newRow("out of memory") << 0 << "Out of memory.";
        QTest::newRow("a standard library failure") << 1 << "vector::_M_range_check: out of range.";
    }

    void foreignFailuresEndInTheErrorBox()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        ModalWatcher watcher;
        bool after = false;
        Application::guarded([&] {
            if (kind == 0)
                throw std::bad_alloc();
            throw std::out_of_range("vector::_M_range_check: out of range");
        });
        // This line is reached only if guarded() caught the exception itself and returned
        // normally.
        after = true;
        QVERIFY(after);
        QCOMPARE(watcher.texts(), QStringList{shown});
    }

    void aboutBox_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter closes it") << int(Qt::Key_Return);
        QTest::newRow("Escape closes it") << int(Qt::Key_Escape);
    }

    void aboutBox()
    {
        QFETCH(int, key);
        showActive(opened->form.get());
        // The box is opened from edit mode with text that was never saved, so that the checks at
        // the end can show that neither the mode, the text nor the files changed.
        opened->form->BitBtn2->click();
        opened->form->Memo1->setPlainText("unsaved edit");
        ModalWatcher watcher;
        bool mainWindowBlocked = false;
        // Both callbacks run inside the click on BitBtn3 below, while the box is open. Capturing
        // locals by reference is therefore sound, and the flag has its value by the time the click
        // returns.
        watcher.whileOpen = [&](QMessageBox *box) {
            mainWindowBlocked = !opened->form->isEnabled() || QApplication::activeModalWidget() == box;
        };
        watcher.answer = [key](QMessageBox *box) { QTest::keyClick(box, Qt::Key(key)); };
        // click() works although BitBtn3 lies under Button2 in edit mode, where the mouse could
        // not reach it. The call returns once the watcher's key press has closed the box.
        opened->form->BitBtn3->click();

        QCOMPARE(watcher.boxes.size(), 1);
        const SeenBox box = watcher.boxes.first();
        QCOMPARE(box.title, QString("KavorinLumex"));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, QStringList{"OK"});
        QCOMPARE(box.buttonIcons, 0);
        QCOMPARE(box.textFormat, Qt::PlainText);
        // Each LF CR separator of the text starts one line of the box.
        QCOMPARE(toQString(texts::about).count("\n\r"), 4);
        // replace() changes the string in place, hence the copy. Four separators reduced to single
        // line feeds give the five lines expected below.
        QCOMPARE(box.text, QString(toQString(texts::about)).replace("\n\r", "\n"));
        const QStringList lines = box.text.split(u'\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QString("*** KAVORIN LUMEX  verze 0.6 ***"));
        QVERIFY(lines[3].startsWith("URL: ") && lines[3].contains("example."));
        QVERIFY(lines[4].startsWith("E-mail: ") && lines[4].contains("@example."));
        QVERIFY(mainWindowBlocked);
        // Nothing else changed: still edit mode with the unsaved text, files untouched.
        QVERIFY(!opened->form->Memo1->isReadOnly());
        QCOMPARE(opened->form->Memo1->text(), QString("unsaved edit"));
        // Both files must still hold the contents they had when the window opened; the names are
        // relative, so they are looked up in the test's current directory.
        QCOMPARE(readBytes("kavor_l.dat"), QByteArray("Nazdar\r\n"));
        QCOMPARE(readBytes("Kavor_l.vyp"), QByteArray("0\r\n"));
    }

private:
    // Accepting null lets a comparison fail with the word "nothing" when no widget has the focus,
    // instead of crashing the test.
    static QString nameOf(const QWidget *widget) { return widget ? widget->objectName() : QString("nothing"); }

    // Returns null for an unknown name, and looks only at the form's descendants.
    QWidget *widgetNamed(const QString &name) const { return opened->form->findChild<QWidget *>(name); }

    // The buttons clicked while the action runs, in order.
    QStringList clicksDuring(const std::function<void()> &action)
    {
        QStringList clicks;
        // The handlers refer to the local list of clicks, while their context object, the test
        // itself, outlives this call. Unless each connection is cut before returning, a later
        // click would write to a list that no longer exists.
        QList<QMetaObject::Connection> connections;
        for (QPushButton *button : opened->form->findChildren<QPushButton *>())
            connections << connect(button, &QPushButton::clicked, this, [&, button] { clicks << nameOf(button); });
        ModalWatcher watcher; // the about box, should it open
        action();
        for (const auto &connection : connections)
            disconnect(connection);
        return clicks;
    }
};

// The class with Q_OBJECT is declared in a source file and not in a header, so the code that moc
// generates for it has to be included here, after the class is complete.
KAVORIN_WIDGET_TEST_MAIN(TestForm1)
#include "tst_form1.moc"
