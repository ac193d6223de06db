// SPDX-License-Identifier: MIT
#include "platform/application.h"

#include "platform/accessibility.h"
#include "platform/controls.h"
#include "platform/errors.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QToolTip>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

// Qt's tooltips with the timing of the old framework's hints.
class HintTimingStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        switch (hint) {
        case SH_ToolTip_WakeUpDelay:
            return Application::hintDelay;
        case SH_ToolTip_FallAsleepDelay:
            return Application::hintFollowDelay;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }
};

void startupFailureHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
        return;
    }
    std::fprintf(stderr, "Application Error\n%s\n", qUtf8Printable(message));
    std::fflush(stderr);
    // Inside QApplication's constructor: exit() would run destructors of a half-built Qt.
    _exit(1);
}

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t eventLoopRunning = 0;

void onTerminationSignal(int)
{
    // Before the event loop there is nothing to tidy and no loop to wait for: end at once.
    if (!eventLoopRunning)
        _exit(0);
    // Only async-signal-safe work here; the exit itself runs between events.
    const char byte = 0;
    [[maybe_unused]] const auto ignored = write(signalPipe[1], &byte, 1);
}

// A long note passes through a few buffers of its size in turn: the file's bytes, the decoded
// text, the document, the bytes of a save. glibc maps a large block anew and unmaps it when it is
// freed, so that every such buffer first pays for touching fresh pages: a third of a long note's
// first save. In the heap, a freed buffer serves the next one. The heap is still given back
// from its top, so the start's peak memory grows by a few MiB at most.
void keepLargeBuffersInHeap()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
#endif
}

} // namespace

void Application::prepareProcess()
{
    keepLargeBuffersInHeap();
    qInstallMessageHandler(startupFailureHandler);
    std::signal(SIGXFSZ, SIG_IGN);
    catchTerminationSignals();
}

int &Application::commandLine(const char *command)
{
    // Qt keeps both for the application's lifetime and never writes to the strings.
    s_argv[0] = const_cast<char *>(command);
    s_argc = 1;
    return s_argc;
}

Application::Application(const char *command) : QApplication(commandLine(command), s_argv)
{
    setStyle(new HintTimingStyle);
    speakCzech();
    accessibility::install();
    catchTerminationSignals();
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [] { immediateExit(); });
}

void Application::speakCzech()
{
    // The interface is Czech whatever the locale, Qt's own texts (the memo's edit menu) included.
    // Without Debian's Qt translations installed they stay English; nothing else changes.
    auto *translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

void Application::catchTerminationSignals()
{
    if (signalPipe[0] >= 0)
        return;
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "Application Error\ncannot create the signal pipe\n");
        _exit(1);
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signalNumber, &action, nullptr);
}

QString Application::title()
{
    return applicationName();
}

QString Application::errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

namespace {

// The one message box of the program: plain text, one OK button that Enter and Escape press,
// modal to the whole application, centred on the screen as the main window is. On the heap, like
// every window: the immediate exit may delete it from inside exec().
void execMessageBox(QMessageBox::Icon icon, const QString &text)
{
    const auto box = std::make_unique<QMessageBox>(icon, Application::title(), text, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    // A screen reader names the box by its caption; the message itself is its description.
    box->setAccessibleDescription(text);
    controls::placeCentred(box.get());
    box->exec();
}

} // namespace

void Application::showError(const QString &message)
{
    execMessageBox(QMessageBox::Critical, errorBoxText(message));
}

void Application::showMessage(const QString &text)
{
    // Qt breaks the line at a CR as well as at an LF; one break per separator is wanted.
    static const QRegularExpression separator(QStringLiteral("\n\r|\r\n|\r"));
    execMessageBox(QMessageBox::NoIcon, QString(text).replace(separator, QStringLiteral("\n")));
}

void Application::report(std::exception_ptr failure, const std::exception &what)
{
    if (s_nestedFailure) {
        if (!*s_nestedFailure)
            *s_nestedFailure = std::move(failure);
        return;
    }
    const auto *own = dynamic_cast<const Exception *>(&what);
    showError(own ? own->message() : QString::fromLocal8Bit(what.what()));
}

void Application::immediateExit()
{
    QToolTip::hideText();
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->hide();
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget> &window : windows)
        delete window.data(); // a window owned by another is already gone
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

void Application::run()
{
    eventLoopRunning = 1;
    exec();
    immediateExit();
}
