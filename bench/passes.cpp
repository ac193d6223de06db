// SPDX-License-Identifier: MIT
// The byte passes between the note file and the memo, in bytes per second, beside memcpy and
// QString::fromLatin1 of the same buffer: a pass far slower than those, or one whose speed falls
// as the note grows, is the one to look at. fromLatin1 allocates its result as the passes do.
// Usage: passes [Google Benchmark options]   (runs on no screen unless QT_QPA_PLATFORM says so)

#include "core/gate.h"
#include "core/linebreaks.h"
#include "storage/notefile.h"
#include "ui/qt/application.h"
#include "ui/qt/cp1250qt.h"
#include "ui/qt/memo.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>

namespace {

// Czech text as a note holds it: mostly ASCII, some accented letters.
QByteArray czechNote(qsizetype size, const char *lineBreak = "\r\n")
{
    const QByteArray line =
        cp1250::encode(QStringView(u"Příliš žluťoučký kůň úpěl ďábelské ódy. Zítra v 8:00 porada v zasedačce.")) +
        lineBreak;
    QByteArray note;
    note.reserve(size + line.size());
    while (note.size() < size)
        note.append(line);
    note.truncate(size);
    return note;
}

void setBytes(benchmark::State &state, qsizetype bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
}

void memcpyOfTheNote(benchmark::State &state)
{
    const QByteArray note = czechNote(state.range(0));
    // A destination touched before: the pure copy, without the first touch of fresh pages.
    QByteArray copy(note.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), note.constData(), note.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, note.size());
}

void fromLatin1OfTheNote(benchmark::State &state)
{
    const QByteArray note = czechNote(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromLatin1(note));
    setBytes(state, note.size());
}

// What a load does before the memo lays the text out: the file read with its line breaks made
// CR LF, cut at a NUL and decoded, as Memo::setFileBytes takes it.
void loadPath(benchmark::State &state)
{
    const QByteArray note = czechNote(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(notefile::fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(note) != note.size())
        state.SkipWithError("cannot write the note");
    file.close();
    for (auto _ : state) {
        const std::string bytes = NoteFile(path.toStdString()).load(std::size_t(note.size()));
        const std::string_view kept = gate::beforeNul(bytes);
        benchmark::DoNotOptimize(cp1250::decode(QByteArrayView(kept.data(), qsizetype(kept.size()))));
    }
    setBytes(state, note.size());
}

// What a save does with the memo's text: the file's bytes made from the document.
void savePath(benchmark::State &state)
{
    Memo memo(nullptr);
    memo.setText(cp1250::decode(czechNote(state.range(0))));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const std::string encoded = memo.fileBytes();
        bytes = qsizetype(encoded.size());
        benchmark::DoNotOptimize(encoded);
    }
    setBytes(state, bytes);
}

// What Storno does with an unchanged note once it is read: the memo compared with its bytes.
void stornoCompare(benchmark::State &state)
{
    const QByteArray note = czechNote(state.range(0));
    Memo memo(nullptr);
    memo.setText(cp1250::decode(note));
    for (auto _ : state) {
        if (!memo.holdsFileBytes(std::string_view(note.constData(), std::size_t(note.size()))))
            state.SkipWithError("the memo does not hold the note");
    }
    setBytes(state, note.size());
}

// The memo taking a text: the gate and Qt's document, which lays the text out.
void memoSetText(benchmark::State &state)
{
    const QString text = cp1250::decode(czechNote(state.range(0)));
    Memo memo(nullptr);
    memo.resize(601, 157);
    for (auto _ : state) {
        memo.setText(text);
        benchmark::DoNotOptimize(memo.document());
    }
    setBytes(state, text.size());
}

// The line-break pass as a load makes it on the bytes it read: a scan, and a new buffer only
// where a break changes.
std::string normalizedLineBreaks(std::string_view bytes)
{
    const std::size_t size = linebreaks::normalizedSize(bytes);
    if (size == bytes.size())
        return {};
    std::string normalized(size, '\0');
    linebreaks::normalize(bytes, normalized.data());
    return normalized;
}

// The passes one by one, to see which of them costs.
void lineBreaksCrLf(benchmark::State &state)
{
    const QByteArray note = czechNote(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(normalizedLineBreaks(std::string_view(note.constData(), std::size_t(note.size()))));
    setBytes(state, note.size());
}

void lineBreaksLf(benchmark::State &state)
{
    const QByteArray note = czechNote(state.range(0), "\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(normalizedLineBreaks(std::string_view(note.constData(), std::size_t(note.size()))));
    setBytes(state, note.size());
}

void decode(benchmark::State &state)
{
    const QByteArray note = czechNote(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(cp1250::decode(note));
    setBytes(state, note.size());
}

void restrictToRepertoire(benchmark::State &state)
{
    const QString text = cp1250::decode(czechNote(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cp1250::restrictToRepertoire(text));
    setBytes(state, text.size());
}

void encode(benchmark::State &state)
{
    const QString text = cp1250::decode(czechNote(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cp1250::encode(text));
    setBytes(state, text.size());
}

constexpr int64_t kilobyte = 1000, mebibyte = 1 << 20;

// 64 MiB shows whether a pass stays linear; the memo holds at most its capacity. Two seconds make
// Google Benchmark time the largest size again after its first round, which touches fresh memory.
#define SIZES Arg(kilobyte)->Arg(mebibyte)->Arg(64 * mebibyte)->Unit(benchmark::kMillisecond)->MinTime(2)
#define MEMO_SIZES Arg(kilobyte)->Arg(mebibyte)->Arg(Memo::capacity)->Unit(benchmark::kMillisecond)->MinTime(2)
BENCHMARK(memcpyOfTheNote)->SIZES;
BENCHMARK(fromLatin1OfTheNote)->SIZES;
BENCHMARK(loadPath)->SIZES;
BENCHMARK(savePath)->MEMO_SIZES;
BENCHMARK(stornoCompare)->MEMO_SIZES;
BENCHMARK(memoSetText)->MEMO_SIZES;
BENCHMARK(lineBreaksCrLf)->SIZES;
BENCHMARK(lineBreaksLf)->SIZES;
BENCHMARK(decode)->SIZES;
BENCHMARK(restrictToRepertoire)->SIZES;
BENCHMARK(encode)->SIZES;

} // namespace

int main(int argc, char *argv[])
{
    Application::prepareProcess(); // the passes run in a process set up as the program's
    // and warm: a freed buffer stays for the next round instead of going back to the system, so
    // that what is timed is the pass, not the first touch of fresh pages (the table of notes has
    // that, as the program meets it).
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
