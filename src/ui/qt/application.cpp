// SPDX-License-Identifier: MIT
#include "ui/qt/application.h"

#include "core/errors.h"
#include "core/texts.h"
#include "ui/qt/accessibility.h"
#include "ui/qt/controls.h"
#include "ui/qt/cp1250qt.h"
#include "ui/qt/hints.h"
#include "ui/qt/program.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QToolTip>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The program's look on top of the desktop's style: Qt's tooltips with the hints' timing, and
// dialog buttons with their caption alone (desktop styles give "OK" an icon; a message box's OK
// button is its caption and nothing else).
class ProgramStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        switch (hint) {
        case SH_ToolTip_WakeUpDelay:
            return hints::wakeUpDelay(widget);
        case SH_ToolTip_FallAsleepDelay:
            // Qt's own quick follow-on takes 20 ms; the follow-on delay is the hints' own.
            return 0;
        case SH_DialogButtonBox_ButtonsHaveIcons:
            return 0;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }
};

// The start failed: "Application Error" and the reason on standard error, exit code 1. Also
// inside QApplication's constructor, where exit() would run destructors of a half-built Qt.
[[noreturn]] void failToStart(const QString &reason)
{
    std::fprintf(stderr, "Application Error\n%s\n", qUtf8Printable(reason));
    std::fflush(stderr);
    _exit(1);
}

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t eventLoopRunning = 0;
volatile sig_atomic_t started = 0;
volatile sig_atomic_t exiting = 0;

// The start is over once the main window has been drawn for the first time (a box's drawing
// does not count): what fails before that is a failed start.
class StartWatcher : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *widget = qobject_cast<const QWidget *>(watched);
        if (event->type() == QEvent::Paint && widget && widget->isWindow() && widget->windowType() == Qt::Window) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    started = 1;
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

// Qt's fatal messages end the process; only one during the start is a failed start. Once the
// program runs, and while the immediate exit tears the windows down, whatever ran out (a
// descriptor for a thread that paints, say) ends it as the immediate exit does: code 0, no file
// touched, the reason on standard error.
void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
        return;
    }
    if (!started && !exiting)
        failToStart(message);
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    std::fflush(stderr);
    _exit(0);
}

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

// Where file descriptors run short, Qt has to fail in ways that end in "Application Error" or
// leave the program running. GLib's event loop aborts the process when it cannot make its wake-up
// pipe, where Qt's own loop reports a fatal error; it starts as fast. And the X server hands each
// shared-memory segment that Qt draws a new window in over as a descriptor: with none free,
// libxcb waits for that reply for ever, so an error box or a hint stays undrawn and the program
// takes no key and no signal any more. Pixels sent over the X connection need no descriptor, but
// cost 6 ms of processor time at start: shared memory stays where descriptors cannot run out, from
// 256 on, far above what the program holds (a dozen, and one per thread Qt paints in).
void runWithoutDescriptorHungryParts()
{
    qputenv("QT_NO_GLIB", "1");
    struct rlimit descriptors
    {
    };
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < 256)
        qputenv("QT_XCB_NO_MITSHM", "1");
}

// Qt hands large anti-aliased fills to its global thread pool, which starts a thread per core for
// them and lets each go after 30 s without work; every thread it starts takes a descriptor for its
// wake-up. Where descriptors are scarce, a paint that finds none for a new thread ends the program
// with a fatal error, long after the start. One painting thread, kept for good, is taken by the
// first paint and needs nothing later.
void paintInOneLastingThread()
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
}

// When Qt's start leaves no descriptor free, neither the fonts nor the note can be read, and the
// window would show empty boxes: the program cannot run at all.
void requireFreeDescriptor()
{
    const int probe = fcntl(signalPipe[0], F_DUPFD_CLOEXEC, 0);
    if (probe < 0)
        failToStart(QString::fromLocal8Bit(std::strerror(errno)));
    close(probe);
}

} // namespace

void Application::prepareProcess()
{
    keepLargeBuffersInHeap();
    runWithoutDescriptorHungryParts();
    qInstallMessageHandler(messageHandler);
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

void Application::nameProgram()
{
    setApplicationName(toQString(texts::applicationTitle));
    setApplicationVersion(toQString(texts::version));
    setDesktopFileName(QString::fromLatin1(program::desktopFileName));
}

Application::Application(const char *command) : QApplication(commandLine(command), s_argv)
{
    setStyle(new ProgramStyle);
    installEventFilter(new StartWatcher(this));
    installCzechQtTexts();
    accessibility::install();
    hints::install();
    // The pipe the notifier reads: main() made it in prepareProcess already, a test that builds
    // the application alone gets it here.
    catchTerminationSignals();
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [] { immediateExit(); });
    // The question starts Qt's accessibility thread, the last descriptor of Qt's own start, which
    // the first label would start anyway.
    QAccessible::isActive();
    paintInOneLastingThread();
    requireFreeDescriptor();
}

void Application::installCzechQtTexts()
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
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        failToStart(
            QStringLiteral("Cannot create the signal pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    struct sigaction action
    {
    };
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
    return QString::fromStdString(::errorBoxText(message.toStdString()));
}

namespace {

// The one message box of the program: plain text, one OK button that Enter and Escape press,
// modal to the whole application, centred on the screen as the main window is. On the heap, like
// every window: the immediate exit may delete it from inside exec().
// The window a box belongs to: the active one, else the program's visible window (a box from the
// timer may come while another program is active); none while no window is shown yet. A box that
// has one is its transient child, which is all that Wayland lets a program say about a dialog.
QWidget *ownerOfBoxes()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() == Qt::Window)
            return window;
    }
    return nullptr;
}

// On Wayland Qt draws the title bar itself: it centres the caption over the whole box, 14 px
// high, and cuts it off where its three buttons begin. A message box leaves room for the caption
// and an X window manager's buttons alone, so the box is widened by the buttons' room on both
// sides of the caption: three 18 px buttons, 5 px apart and from the caption, 8 px from the
// edge, and the 3 px frame.
void makeRoomForCaption(QMessageBox *box)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    if (!grid)
        return;
    QFont font = QGuiApplication::font();
    font.setPixelSize(14);
    constexpr int buttonsRoom = 3 + 8 + 3 * 18 + 3 * 5;
    const int width = QFontMetrics(font).horizontalAdvance(box->windowTitle()) + 2 * buttonsRoom;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

void execMessageBox(QMessageBox::Icon icon, const QString &text)
{
    const auto box = std::make_unique<QMessageBox>(icon, Application::title(), text, QMessageBox::Ok, ownerOfBoxes());
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    // A screen reader names the box by its caption; the message itself is its description.
    box->setAccessibleDescription(text);
    makeRoomForCaption(box.get());
    controls::placeCentred(box.get());
    controls::redrawWhenFirstActive(box.get());
    box->exec();
}

} // namespace

void Application::showError(const QString &message)
{
    showErrorBox(errorBoxText(message));
}

void Application::showErrorBox(const QString &text)
{
    execMessageBox(QMessageBox::Critical, text);
}

void Application::showMessage(const QString &text)
{
    // Qt breaks the line at a CR as well as at an LF; one break per separator is wanted.
    static const QRegularExpression separator(QStringLiteral("\n\r|\r\n|\r"));
    execMessageBox(QMessageBox::NoIcon, QString(text).replace(separator, QStringLiteral("\n")));
}

void Application::report(const std::exception &failure)
{
    showError(QString::fromStdString(failureMessage(failure)));
}

void Application::immediateExit()
{
    exiting = 1;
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
