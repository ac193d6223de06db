// SPDX-License-Identifier: MIT
#pragma once

#include "core/layout.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// What the form (TForm1, core/unit1.h) asks of a toolkit: the window built from the layout
// table, each call doing what its toolkit does and deciding nothing. Every call comes from the
// form's handlers, on the toolkit's one thread. The window reports its events back through
// TForm1's event entries (click, checkBoxChanged, timerEvent).
class FormView
{
public:
    virtual ~FormView() = default;

    // memoCapacity - the most bytes, in file form, that the memo takes.
    virtual std::size_t memoCapacity() const = 0;
    // memoFileBytes - the memo's whole text as a save writes it: every line break CR LF.
    virtual std::string memoFileBytes() const = 0;
    // memoHoldsFileBytes - whether memoFileBytes() would give exactly these bytes.
    virtual bool memoHoldsFileBytes(std::string_view bytes) const = 0;
    // setMemoFileBytes - replaces the memo's whole text with a note file's bytes (every line break
    // CR LF) in one step, cut at the first NUL, repainted once. Throws EInvalidOperation "Text
    // exceeds memo capacity" beyond the capacity, leaving the memo as it was.
    virtual void setMemoFileBytes(std::string bytes) = 0;
    // setMemoReadOnly - read-only is not disabled: the memo still takes the focus and its text can
    // still be selected and copied.
    virtual void setMemoReadOnly(bool readOnly) = 0;

    // setVisible - shows or hides Button1, Button2 or Label2. A control that has the focus when it
    // is hidden hands it to the window itself.
    virtual void setVisible(layout::Component control, bool visible) = 0;
    // setKeyboardReach - whether Tab, Shift+Tab and the arrow keys move the focus onto a control.
    // Taking the reach away leaves a focus the control already has where it is.
    virtual void setKeyboardReach(layout::Component control, bool reachable) = 0;
    // setDefaultButton - whether a button is the window's default button, which Enter presses
    // while no button has the focus.
    virtual void setDefaultButton(layout::Component button, bool isDefault) = 0;

    // CheckBox1's state. setChecked changes the mark only: the toolkit may report the change
    // through TForm1::checkBoxChanged, which the form then ignores, as it runs CheckBox1Click
    // itself.
    virtual bool isChecked() const = 0;
    virtual void setChecked(bool ticked) = 0;

    // The timer. now - the clock the timer's delays are measured on: the system's steady clock,
    // unless a test runs its own. scheduleTimer - asks for one call of TForm1::timerEvent about
    // `delay` from now (a toolkit's timer may come early; the form checks), replacing any asked
    // for before; false when the system refuses a timer.
    virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
    virtual bool scheduleTimer(std::chrono::milliseconds delay) = 0;

    // showErrorBox - the error box with this text (UTF-8, its full stop already added), modal;
    // returns when it is closed. Its nested event loop goes on delivering the window's events,
    // the timer's included.
    virtual void showErrorBox(std::string_view text) = 0;
    // showAbout - the about dialog with this text, modal; returns when it is closed, and delivers
    // events meanwhile as the error box does.
    virtual void showAbout(std::u16string_view text) = 0;
    // immediateExit - ends the process with exit code 0 at once; never returns, saves nothing.
    [[noreturn]] virtual void immediateExit() = 0;
};

// The two files as the form uses them, one call per step of a handler. Each call throws the
// failure its file gives (EFOpenError, EFCreateError, EWriteError, EInOutError) and keeps no
// file open afterwards.
class FormFiles
{
public:
    virtual ~FormFiles() = default;

    // loadNote - the note file's bytes, every line break CR LF; no more than readLimit + 1 bytes
    // are read, the rest cannot matter to a memo that takes readLimit.
    virtual std::string loadNote(std::size_t readLimit) = 0;
    // saveNote - replaces the note file's content with these bytes.
    virtual void saveNote(std::string_view bytes) = 0;
    // readAutoCloseFlag - the integer the setting file's first word spells (0 for no word).
    virtual int readAutoCloseFlag() = 0;
    // writeAutoCloseFlag - rewrites the setting file as "1" or "0" and CR LF.
    virtual void writeAutoCloseFlag(bool ticked) = 0;
};
