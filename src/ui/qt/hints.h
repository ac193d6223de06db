// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Hints on Qt's tooltips, with their own timing: Qt decides where and in which style a hint
// shows; this decides when it comes and when it goes.
namespace hints {

// install - from now on a hint goes at once when the pointer leaves its control, at any key press
// and at any mouse click, and the pointer that moves straight on from one hint's control to
// another gets the next hint after Application::hintFollowDelay instead of Application::hintDelay.
// Call once, after the application object exists.
void install();

// wakeUpDelay - how long the pointer must rest on widget before its hint shows. The style gives
// Qt this figure each time the pointer moves.
int wakeUpDelay(const QWidget *widget);

} // namespace hints
