// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>

class QWidget;

// What a screen reader learns about widgets that Qt has no accessible interface of its own for.
namespace accessibility {

// install - from now on a plain top-level QWidget (a form) reports itself as a frame named by its
// caption, and any widget given a role with setRole reports that role. Qt would call both a
// "client area", which screen readers pass over. Call once, after the application object exists.
void install();

// setRole - the role a widget reports to assistive technology, for widgets that draw something
// Qt cannot tell apart from an empty area (a picture painted by the program). Call it before the
// widget is shown.
void setRole(QWidget *widget, QAccessible::Role role);

// announceEditable - tells assistive technology that a text box has become editable, or read-only
// again, after its read-only switch changed. Qt reports the state when asked but announces no
// change of it.
void announceEditable(QWidget *textBox, bool editable);

} // namespace accessibility
