// SPDX-License-Identifier: MIT
#include "ui/qt/application.h"
#include "ui/qt/memo.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// What preparing the process does: a file size limit makes a write fail instead of killing the
// program, and a long note's buffers, each as large as the note or twice that, come from the
// heap, where a freed one serves the next, instead of being mapped afresh page by page. And a
// fatal error of Qt's is a failed start only during the start: afterwards, also while the
// immediate exit tears the windows down, it ends the program with code 0.
class TestProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Application::prepareProcess(); }

    void aFileSizeLimitFailsTheWriteInsteadOfKilling()
    {
        struct sigaction action
        {
        };
        QVERIFY(sigaction(SIGXFSZ, nullptr, &action) == 0);
        QVERIFY2(action.sa_handler == SIG_IGN, "SIGXFSZ would end the program at a file size limit");

        QTemporaryDir dir;
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const rlimit limit{1, RLIM_INFINITY};
            const int fd = open(qPrintable(dir.filePath("file")), O_WRONLY | O_CREAT, 0600);
            _exit(setrlimit(RLIMIT_FSIZE, &limit) == 0 && write(fd, "ab", 2) == 1 && write(fd, "b", 1) < 0 &&
                          errno == EFBIG
                      ? 0
                      : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), "the write past the limit killed the process");
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void aFatalErrorFailsOnlyTheStart_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("applicationError");
        QTest::newRow("before the window is first drawn") << "before" << 1 << true;
        QTest::newRow("after the window is drawn") << "after" << 0 << false;
        QTest::newRow("while the immediate exit tears the windows down") << "exit" << 0 << false;
    }

    void aFatalErrorFailsOnlyTheStart()
    {
        QFETCH(QString, when);
        QFETCH(int, exitCode);
        QFETCH(bool, applicationError);
        QTemporaryDir dir;
        const QString errors = dir.filePath("stderr");
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const int fd = open(qPrintable(errors), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
                _exit(99);
            qputenv("QT_QPA_PLATFORM", "offscreen");
            Application application("tst_process");
            // Ran out of something Qt cannot go on without, at the given moment.
            class Window : public QWidget
            {
            public:
                bool fatalWhenDeleted = false;
                ~Window() override
                {
                    if (fatalWhenDeleted)
                        qFatal("Cannot continue without a thread pipe");
                }
            };
            auto *window = new Window;
            window->resize(100, 100);
            if (when == "before")
                qFatal("Cannot continue without a thread pipe");
            window->show();
            window->fatalWhenDeleted = when == "exit";
            QTimer::singleShot(500, [&] {
                if (when == "after")
                    qFatal("Cannot continue without a thread pipe");
                Application::immediateExit();
            });
            Application::run();
            _exit(98);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        const QByteArray written = readAll(errors);
        QVERIFY2(WIFEXITED(status), written.constData());
        QCOMPARE(WEXITSTATUS(status), exitCode);
        QCOMPARE(written.split('\n').contains("Application Error"), applicationError);
        QVERIFY2(written.contains("Cannot continue without a thread pipe"), written.constData());
    }

    void aNoteSizedBufferComesFromTheHeap()
    {
        constexpr qsizetype twiceTheCapacity = 2 * Memo::capacity + 4096;
        const QByteArray buffer(twiceTheCapacity, 'x');
        QCOMPARE(mallinfo2().hblkhd, size_t(0)); // nothing mapped apart from the heap
    }

private:
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no standard error>");
    }
};

QTEST_APPLESS_MAIN(TestProcess)
#include "tst_process.moc"
