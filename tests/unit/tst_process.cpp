// SPDX-License-Identifier: MIT
#include "ui/qt/application.h"
#include "ui/qt/memo.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// What preparing the process does: a file size limit makes a write fail instead of killing the
// program, and a long note's buffers, each as large as the note or twice that, come from the
// heap, where a freed one serves the next, instead of being mapped afresh page by page.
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

    void aNoteSizedBufferComesFromTheHeap()
    {
        constexpr qsizetype twiceTheCapacity = 2 * Memo::capacity + 4096;
        const QByteArray buffer(twiceTheCapacity, 'x');
        QCOMPARE(mallinfo2().hblkhd, size_t(0)); // nothing mapped apart from the heap
    }
};

QTEST_APPLESS_MAIN(TestProcess)
#include "tst_process.moc"
