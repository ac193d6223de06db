// SPDX-License-Identifier: MIT
#include "platform/application.h"

#include <QTest>

#include <malloc.h>

// What the process setting does for a long note: its buffers, each as large as the note or twice
// that, are served from the heap and reused, not mapped afresh and touched page by page.
class TestProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Application::prepareProcess(); }

    void aNoteSizedBufferIsReusedFromTheHeap()
    {
        constexpr qsizetype twiceTheCapacity = 2 * 16 * 1024 * 1024 + 4096;
        qsizetype heapAfterFirst = 0;
        for (int round = 0; round < 2; ++round) {
            QByteArray buffer(twiceTheCapacity, 'x');
            QCOMPARE(mallinfo2().hblkhd, size_t(0)); // nothing mapped apart from the heap
            if (round == 0)
                heapAfterFirst = qsizetype(mallinfo2().arena);
            else
                QCOMPARE(qsizetype(mallinfo2().arena), heapAfterFirst); // the first one's room
        }
    }
};

QTEST_APPLESS_MAIN(TestProcess)
#include "tst_process.moc"
