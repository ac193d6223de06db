// SPDX-License-Identifier: MIT
#include "ui/qt/controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace controls {

void setVisibleFocusToWindow(QWidget *control, bool visible)
{
    if (!visible && control->hasFocus())
        control->window()->setFocus(Qt::OtherFocusReason);
    control->setVisible(visible);
}

QPushButton *activeButton(const QWidget *window)
{
    auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
    if (focused && focused->window() == window)
        return focused;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->isDefault())
            return button;
    }
    return nullptr;
}

namespace {

// Enter reaches the window from wherever it was not taken: the window, a check box, a button.
class EnterPressesActiveButton : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (QPushButton *button = controls::activeButton(static_cast<QWidget *>(watched))) {
                    button->click();
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QPoint centredTopLeft(QSize outer)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return {screen.x() + std::max(0, (screen.width() - outer.width()) / 2),
            screen.y() + std::max(0, (screen.height() - outer.height()) / 2)};
}

// Qt positions a window in its scaled pixels, which at 125 % or 200 % cannot reach every pixel of
// the screen: there the window stood a pixel higher than centred. On X11 the centred corner is
// worked out in the screen's own pixels, with the frame the window manager published, and the
// frame is moved there through the X server, as Qt moves it (by the frame's corner). False where
// that cannot be done: another platform, or no frame published yet.
bool centreInScreenPixels(QWindow *handle)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    xcb_connection_t *connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(handle->winId());
    const auto reply = [](auto *raw) {
        return std::unique_ptr<std::remove_pointer_t<decltype(raw)>, decltype(&std::free)>(raw, &std::free);
    };

    const char name[] = "_NET_FRAME_EXTENTS";
    const auto atom =
        reply(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr));
    const auto geometry = reply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE || !geometry)
        return false;
    const auto extents = reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!extents || xcb_get_property_value_length(extents.get()) != 4 * sizeof(uint32_t))
        return false;
    const auto *frame = static_cast<const uint32_t *>(xcb_get_property_value(extents.get())); // left right top bottom
    const int outerWidth = geometry->width + int(frame[0] + frame[1]);
    const int outerHeight = geometry->height + int(frame[2] + frame[3]);

    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    const QRect scaled = screen->geometry();
    const QRect pixels(qRound(scaled.x() * ratio), qRound(scaled.y() * ratio), qRound(scaled.width() * ratio),
                       qRound(scaled.height() * ratio));
    const uint32_t corner[] = {uint32_t(pixels.x() + std::max(0, (pixels.width() - outerWidth) / 2)),
                               uint32_t(pixels.y() + std::max(0, (pixels.height() - outerHeight) / 2))};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, corner);
    xcb_flush(connection);
    return true;
}

// Centres a window that has been framed, to the screen's pixel where that can be done.
void centreFramed(QWindow *handle)
{
    if (centreInScreenPixels(handle))
        return;
    const QPoint centred = centredTopLeft(handle->frameGeometry().size());
    if (handle->framePosition() != centred)
        handle->setFramePosition(centred);
}

// The window manager adds the frame only once the window is shown, and Qt takes it for zero until
// then; a message box learns its own size only as it is shown, and may still change it after it
// is framed. So the window is centred again whenever its size changes, by its frame's corner once
// the frame is known.
//
// Qt may see the frame before the window manager has published its extents, and then measures
// the frame window itself, invisible resize borders included, which places the window that much
// off. When the window is first activated, the window manager is done with it: it is centred
// again by the frame it really has.
class CentreOnceFramed : public QObject
{
public:
    explicit CentreOnceFramed(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QWindow *handle = m_window->windowHandle();
        switch (event->type()) {
        case QEvent::Resize:
            if (watched != m_window)
                break;
            if (m_framed)
                centreFramed(handle);
            else
                m_window->move(centredTopLeft(m_window->frameGeometry().size()));
            break;
        case QEvent::WindowActivate:
            if (watched != m_window || m_activated)
                break;
            m_activated = true;
            if (m_framed)
                centreFramed(handle);
            break;
        case QEvent::Show:
            // Only the native window hears when it is framed.
            if (handle && watched == m_window && !m_framed)
                handle->installEventFilter(this);
            break;
        case QEvent::Move:
        case QEvent::Expose:
            if (handle && watched == handle && !m_framed && !handle->frameMargins().isNull()) {
                // A window that exists already would take a move() as its client area's corner;
                // this also tells the window manager that positions are the frame's from now on.
                handle->setFramePosition(centredTopLeft(handle->frameGeometry().size()));
                centreInScreenPixels(handle);
                handle->removeEventFilter(this);
                m_framed = true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_framed = false;
    bool m_activated = false;
};

// Under a compositing window manager (metacity's, for one) a window drawn while the window
// manager is still placing it can show only what it draws after it is active: its first drawing
// never reaches the screen, and the main window's face and heading stay black. The window is
// drawn again whole when it is first activated.
class RedrawWhenFirstActive : public QObject
{
public:
    explicit RedrawWhenFirstActive(QWidget *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            static_cast<QWidget *>(watched)->update();
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

void pressActiveButtonOnEnter(QWidget *window)
{
    window->installEventFilter(new EnterPressesActiveButton(window));
}

void placeCentred(QWidget *window)
{
    window->move(centredTopLeft(window->frameGeometry().size()));
    window->installEventFilter(new CentreOnceFramed(window));
}

void redrawWhenFirstActive(QWidget *window)
{
    new RedrawWhenFirstActive(window);
}

} // namespace controls
