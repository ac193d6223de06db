// SPDX-License-Identifier: MIT
// The note's way from the file through the memo and back: whatever bytes the note file holds, a
// load into a real memo and a save write only CR LF line breaks and no NUL, and a second load and
// save write the same bytes again.

#include "core/linebreaks.h"
#include "ui/qt/cp1250qt.h"
#include "ui/qt/memo.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

Memo *memo = nullptr;

[[noreturn]] void fail(const char *what, const QByteArray &saved)
{
    std::fprintf(stderr, "%s; saved: %s\n", what, saved.toHex(' ').constData());
    std::abort();
}

// What a start followed by "Uložit text" writes for a note file holding these bytes.
QByteArray loadAndSave(QByteArrayView fileBytes)
{
    memo->setText(
        cp1250::decode(QByteArray::fromStdString(linebreaks::normalize(fileBytes.toByteArray().toStdString()))));
    // What the event loop would do next: the memo's deferred work runs, and nothing piles up.
    QCoreApplication::sendPostedEvents();
    return cp1250::encode(memo->text());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_noteroundtrip";
    static char *argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    static Memo instance(nullptr);
    memo = &instance;
    // Qt and fontconfig fill their font caches on the first text they lay out; filled once here,
    // they do not look like a leak of the first few inputs.
    QByteArray everyByte;
    for (int byte = 1; byte < 256; ++byte)
        everyByte.append(char(byte));
    loadAndSave(everyByte);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView fileBytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray saved = loadAndSave(fileBytes);

    if (saved.contains('\0'))
        fail("a NUL was saved", saved);
    for (qsizetype i = 0; i < saved.size(); ++i) {
        if (saved[i] == '\r' && (i + 1 == saved.size() || saved[i + 1] != '\n'))
            fail("a lone CR was saved", saved);
        if (saved[i] == '\n' && (i == 0 || saved[i - 1] != '\r'))
            fail("a lone LF was saved", saved);
    }
    // The text before the first NUL is kept whole: the memo gives back what it was given.
    const qsizetype nul = fileBytes.indexOf('\0');
    const QByteArray expected = QByteArray::fromStdString(
        linebreaks::normalize((nul < 0 ? fileBytes : fileBytes.first(nul)).toByteArray().toStdString()));
    if (saved != expected)
        fail("the saved note differs from the loaded one", saved);
    if (loadAndSave(saved) != saved)
        fail("a second load and save changed the note", saved);
    return 0;
}
