// SPDX-License-Identifier: MIT
#pragma once

// Driving the real window: a watcher that answers the program's modal boxes the way a user
// would and remembers what they said, and the window built in a scratch directory.

#include "core/texts.h"
#include "support/scratch.h"
#include "ui/qt/application.h"
#include "ui/qt/cp1250qt.h"
#include "ui/qt/glyphbutton.h"
#include "ui/qt/mainwindow.h"
#include "ui/qt/memo.h"
#include "ui/qt/program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// One modal box as the user saw it.
struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon;
    Qt::TextFormat textFormat;
    QStringList buttons;
    int buttonIcons; // buttons that show an icon beside their caption
    bool mainWindowVisible;
};

// Answers every modal message box that opens while it lives. By default it presses the box's
// OK button; a test can choose another answer, or act while the box is up.
class ModalWatcher : public QObject
{
public:
    ModalWatcher()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::poll);
        m_timer.start();
    }

    QList<SeenBox> boxes;
    QStringList texts() const
    {
        QStringList result;
        for (const SeenBox &box : boxes)
            result << box.text;
        return result;
    }

    // Runs while a box is up, before it is answered.
    std::function<void(QMessageBox *)> whileOpen;
    // How the box is closed; presses OK unless set.
    std::function<void(QMessageBox *)> answer = [](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); };

private:
    static bool mainWindowShown()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("Form1") && window->isVisible())
                return true;
        }
        return false;
    }

    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == m_answering)
            return;
        m_answering = box;
        QStringList buttons;
        int buttonIcons = 0;
        for (QAbstractButton *button : box->buttons()) {
            buttons << button->text().remove(u'&');
            buttonIcons += !button->icon().isNull();
        }
        boxes.append(
            {box->windowTitle(), box->text(), box->icon(), box->textFormat(), buttons, buttonIcons, mainWindowShown()});
        if (whileOpen)
            whileOpen(box);
        answer(box);
        m_answering = nullptr;
    }

    QTimer m_timer;
    QMessageBox *m_answering = nullptr;
};

// The note and setting files a start finds; std::nullopt for a missing file.
struct StartFiles
{
    std::optional<QByteArray> note = QByteArray("Nazdar\r\n");
    std::optional<QByteArray> setting = QByteArray("0\r\n");
};

inline void writeStartFiles(const StartFiles &files)
{
    if (files.note)
        writeBytes("kavor_l.dat", *files.note);
    if (files.setting)
        writeBytes("Kavor_l.vyp", *files.setting);
}

// The real window, with a clock that the test can let run ahead: a tick is the timer's own event,
// made due without waiting ten seconds for it. The window's construction, FormCreate included,
// reads the clock as it is (a base's constructor calls its own functions).
class WindowUnderTest : public MainWindow
{
public:
    // tick - lets the clock run one timer interval ahead and delivers the timer's event.
    void tick()
    {
        m_ahead += layout::timerInterval;
        QVERIFY(QMetaObject::invokeMethod(Timer1, "timeout"));
    }

private:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now() + m_ahead; }

    std::chrono::milliseconds m_ahead{0};
};

// The window under test, opened on the files in the working directory. It lives on the heap,
// as the program's own does: a fault that lets a handler reach the immediate exit deletes every
// window and ends the process with exit code 0 before Qt Test's totals line, which the verdict
// reports as a failure; a window on the stack would be freed there and crash the test instead.
class FormUnderTest
{
public:
    FormUnderTest() : m_form(std::make_unique<WindowUnderTest>()) {}

    WindowUnderTest *get() const { return m_form.get(); }
    WindowUnderTest *operator->() const { return get(); }
    operator WindowUnderTest &() const { return *get(); }

    // reset - closes the window as the end of a run does, before the next start or a check of
    // what its going leaves behind.
    void reset() { m_form.reset(); }

private:
    std::unique_ptr<WindowUnderTest> m_form;
};

// The window as it opens on the default start files, in a scratch directory of its own: what
// every test function of a window test starts from. The window goes before its directory.
struct OpenedWindow
{
    struct DefaultStart : ScratchDir
    {
        DefaultStart() { writeStartFiles({}); }
    } scratch;
    FormUnderTest form;
};

// Widget tests run on the program's own application object, named as main() names it, so that
// its style and title hold. The test's own options go to Qt Test only.
#define KAVORIN_WIDGET_TEST_MAIN(TestClass)                                                                            \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        Application::nameProgram();                                                                                    \
        Application application(program::command);                                                                     \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// Shows the window and makes it active, as the start-up does.
inline void showActive(MainWindow *form)
{
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
}

// Types text the way a keyboard layout delivers it: one key event per character, any letter.
inline void typeText(QWidget *widget, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

inline bool inEditMode(const MainWindow &form)
{
    return !form.Memo1->isReadOnly() && form.Button1->isVisibleTo(&form) && form.Button2->isVisibleTo(&form) &&
           form.Label2->isVisibleTo(&form);
}

inline bool inNormalMode(const MainWindow &form)
{
    return form.Memo1->isReadOnly() && !form.Button1->isVisibleTo(&form) && !form.Button2->isVisibleTo(&form) &&
           !form.Label2->isVisibleTo(&form);
}

// The OK button's handler ends the process; tests that press it see the click instead.
inline void keepOkFromExiting(MainWindow *form)
{
    QObject::disconnect(form->BitBtn1, &QPushButton::clicked, form, nullptr);
}
