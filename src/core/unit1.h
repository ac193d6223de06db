// SPDX-License-Identifier: MIT
#pragma once

#include "core/formview.h"
#include "core/layout.h"

#include <array>
#include <chrono>

// The program's one form: its eight handlers hold all of the program's logic, the view states,
// which buttons edit mode covers and keeps off the keyboard, the default button, the guard that
// turns a handler's failure into the error box, and the timer. It decides; the toolkit behind
// FormView draws and delivers events, and FormFiles reaches the two files.
class TForm1
{
public:
    // Sets Form1 and runs nothing yet: the toolkit's window is still being built.
    TForm1(FormView &view, FormFiles &files);
    ~TForm1();
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    // create - the last step of building the window, before it is shown: runs FormCreate
    // through the guard, so that its failure's box comes before the window.
    void create();

    // The window's events, as the toolkit delivers them. Each runs its handler through the
    // guard: a failure is shown in the error box, and the program goes on with the next event.
    // A handler is not entered again while it or its error box is still open.
    // click - a click on one of the five buttons, by mouse or keyboard.
    void click(layout::Component button);
    // checkBoxChanged - CheckBox1's state changed (the user's click, the space bar, a screen
    // reader); a change the form makes itself is ignored here.
    void checkBoxChanged();
    // timerEvent - the toolkit's timer came (FormView::scheduleTimer). A tick is never early: one
    // that comes before its 10 s asks for the rest. A tick that comes while the previous tick's
    // error box is open waits until that box is closed, then runs at once.
    void timerEvent();

    // The handlers, each with the component that raised the event (the layout's entry, or the
    // form for FormCreate). Called directly they throw; the events above run them guarded.
    void BitBtn1Click(const void *Sender);
    void FormCreate(const void *Sender);
    void BitBtn2Click(const void *Sender);
    void Button1Click(const void *Sender);
    void BitBtn3Click(const void *Sender);
    void Button2Click(const void *Sender);
    void Timer1Timer(const void *Sender);
    void CheckBox1Click(const void *Sender);

private:
    enum class Handler {
        BitBtn1Click,
        FormCreate,
        BitBtn2Click,
        Button1Click,
        BitBtn3Click,
        Button2Click,
        Timer1Timer,
        CheckBox1Click,
        TimerRestart,
        Count
    };

    // run - the guard, with the re-entry rule: a handler that is still running is not entered.
    template <typename Step> void run(Handler handler, Step &&step);
    void showEditMode(bool edit);
    void loadNote();
    // setCheckBox1Checked - as a change from code: the click handler runs at once when the state
    // changes, and its failure is the caller's.
    void setCheckBox1Checked(bool ticked);
    // setTimer1Enabled - starts the timer; "Not enough timers available" when it is refused.
    void setTimer1Enabled();
    void askForTimerEvent(std::chrono::milliseconds delay);

    FormView &m_view;
    FormFiles &m_files;
    std::array<bool, static_cast<std::size_t>(Handler::Count)> m_running{};
    bool m_settingCheckBox = false;
    bool m_timerEnabled = false;
    bool m_tickDue = false;
    std::chrono::steady_clock::time_point m_nextTick;
};

// The one form, set as soon as its construction begins so that FormCreate can reach it.
extern TForm1 *Form1;
