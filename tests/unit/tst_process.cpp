// SPDX-License-Identifier: MIT
#include "platform/application.h"

#include <QTest>

#include <malloc.h>

// What the process setting does for a long note: its buffers, each as large as the note or twice
// that, come from the heap, where a freed one serves the next, instead of being mapped afresh
// and touched page by page.
class TestProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Application::prepareProcess(); }

    void aNoteSizedBufferComesFromTheHeap()
    {
        constexpr qsizetype twiceTheCapacity = 2 * 16 * 1024 * 1024 + 4096;
        const QByteArray buffer(twiceTheCapacity, 'x');
        QCOMPARE(mallinfo2().hblkhd, size_t(0)); // nothing mapped apart from the heap
    }
};

QTEST_APPLESS_MAIN(TestProcess)
#include "tst_process.moc"
