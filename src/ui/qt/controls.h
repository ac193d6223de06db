// SPDX-License-Identifier: MIT
#pragma once

class QPushButton;
class QWidget;

// Focus rules that Qt widgets do not have on their own: a hidden control hands the focus to its
// window, and Enter presses the window's active button wherever it lands.
namespace controls {

// setVisibleFocusToWindow - shows or hides a control. A control that loses the focus by being
// hidden hands it to its window itself, not to the next control as Qt would.
void setVisibleFocusToWindow(QWidget *control, bool visible);

// activeButton - the button Enter presses and that wears the dark frame: the focused push
// button, otherwise the window's default button (nullptr when it has none).
QPushButton *activeButton(const QWidget *window);

// pressActiveButtonOnEnter - Enter presses the window's active button wherever the key lands,
// unless a control keeps Enter for itself (a memo does). Qt does this only in dialogs.
void pressActiveButtonOnEnter(QWidget *window);

// placeCentred - puts a top-level window in the middle of the primary screen by its outer size
// (frame included), never further left or up than the screen's edge; call it before the window
// is shown. It follows the window's size until the window manager has framed it.
void placeCentred(QWidget *window);

// redrawWhenFirstActive - draws the window again whole when it is first activated: under a
// compositing window manager what it drew while it was being placed may never reach the screen.
void redrawWhenFirstActive(QWidget *window);

} // namespace controls
