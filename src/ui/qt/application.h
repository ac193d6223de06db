// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <utility>

// The program's application object: the title every message box carries, the error box, the
// guard through which every handler runs, and the immediate exit.
class Application : public QApplication
{
public:
    // prepareProcess - the first call of main(). Qt aborts when no display can be opened, or
    // when too few file descriptors are left for its start: this turns that into
    // "Application Error", the reason and exit code 1. The termination signals end the process
    // from here on, also before the window is up, and a file size limit makes a write fail
    // instead of killing the process. Large buffers are reused instead of mapped anew.
    static void prepareProcess();

    // nameProgram - the program's name (the caption of every box), version and desktop file
    // name, set before the application object is made.
    static void nameProgram();

    // Qt sees a command line of the command's name alone, so that none of its own options
    // (-style, -reverse, -qwindowtitle ...) can change the program; the environment variables Qt
    // reads still apply. Name, desktop file name and version are nameProgram's to set. A start
    // that leaves no file descriptor free for the fonts and the files ends as prepareProcess
    // describes.
    explicit Application(const char *command);

    // title - the application's name: the caption of every message box of the program.
    static QString title();

    // Hints show after hintDelay ms at rest, after hintFollowDelay ms when the pointer moves
    // straight on from one hint to the next, and disappear after hintDuration ms.
    static constexpr int hintDelay = 500;
    static constexpr int hintFollowDelay = 50;
    static constexpr int hintDuration = 2500;

    // errorBoxText - the message with the full stop the error box appends.
    static QString errorBoxText(const QString &message);

    // showError - the error box for a failure's message: errorBoxText(message) with the stop
    // icon and one OK button, centred on the screen, modal to the whole application.
    static void showError(const QString &message);
    // showErrorBox - the same box with exactly this text.
    static void showErrorBox(const QString &text);

    // showMessage - the simple message dialog: no icon, one OK button that Enter and Escape press,
    // centred on the screen, modal. Each LF CR, CR LF, CR or LF in the text starts one new line.
    static void showMessage(const QString &text);

    // guarded - runs a step that Qt calls outside the form's handlers (a paste into the memo); a
    // failure it raises is shown in the error box, in the form's words (failureMessage), and the
    // program goes on with the next event. No exception ever reaches Qt's event loop.
    template <typename Handler> static void guarded(Handler &&handler)
    {
        try {
            std::forward<Handler>(handler)();
        } catch (const std::exception &failure) {
            report(failure);
        }
    }

    // immediateExit - hides pop-ups and hints, destroys every window, ends the process with exit
    // code 0. Never returns, asks nothing, writes no file. Windows must therefore live on the heap.
    [[noreturn]] static void immediateExit();

    // run - the event loop; when it ends (the window manager closed the window, the session
    // ended) the immediate exit follows.
    [[noreturn]] static void run();

private:
    static int &commandLine(const char *command);
    static inline int s_argc = 0;
    static inline char *s_argv[2] = {};

    static void report(const std::exception &failure);
    static void catchTerminationSignals();
    void installCzechQtTexts();
};
