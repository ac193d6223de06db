// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>

// The application object: its hidden top-level window, which owns the main window and carries the
// task bar entry and the program icon; the boxes, the event loop and the immediate exit.
namespace Application {

// initialize - registers the window classes and creates the hidden application window titled
// with the application title. Throws std::runtime_error when the system refuses it.
void initialize(HINSTANCE instance);

HINSTANCE instance();
HWND handle();

// guarded - runs a step of the toolkit's own outside the form's handlers (which the form guards
// itself); a failure it raises is shown in the error box as a handler's would be, and the program
// goes on.
void guarded(const std::function<void()> &step);

// showError - the error box with this text (UTF-8, as errorBoxText gives it): stop icon, one OK,
// captioned with the application title; modal to every window of the program.
void showError(std::string_view text);

// showMessage - the about dialog: no icon, one OK that Enter and Esc press, centred on the screen.
void showMessage(std::u16string_view text);

// Decides for every input message before it is dispatched; true when it took the message.
using KeyboardRule = std::function<bool(MSG &)>;

// run - shows the main window as the process was asked to (maximised, minimised ...) and
// dispatches events until the main window is closed from outside, then takes the immediate exit.
[[noreturn]] void run(HWND mainWindow, const KeyboardRule &rule);

// immediateExit - hides the pop-ups, destroys every window of the program and ends the process
// with exit code 0 at once: nothing is asked, nothing saved.
[[noreturn]] void immediateExit();

// endsSession - handles the log-off and shut-down messages of a top-level window: the program
// ends through the immediate exit once the session really ends. False for any other message.
bool endsSession(UINT message, WPARAM wParam, LRESULT &result);

} // namespace Application
