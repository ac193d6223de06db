// The byte passes between the note file and the memo, in bytes per second, beside memcpy and
// QString::fromLatin1 of the same buffer: a pass far slower than those, or one whose speed falls
// as the note grows, is the one to look at. fromLatin1 allocates its result as the passes do, so
// it shows what fresh memory costs at each size (above 32 MiB glibc maps every block anew).

#include "platform/cp1250.h"
#include "storage/notefile.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Czech text as a note holds it: mostly ASCII, some accented letters, CR LF line breaks.
QByteArray czechNote(qsizetype size)
{
    const QByteArray line = cp1250::encode(u"Příliš žluťoučký kůň úpěl ďábelské ódy. Zítra v 8:00 porada v zasedačce.\r\n");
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

// The file read with its line breaks made CR LF, decoded, and made the memo's text.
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
        QString text = cp1250::decode(notefile::load(path, note.size())).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        benchmark::DoNotOptimize(text);
    }
    setBytes(state, note.size());
}

// The memo's text with its line breaks made CR LF and encoded, as a save writes it.
void savePath(benchmark::State &state)
{
    const QString text = cp1250::decode(czechNote(state.range(0))).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    qsizetype bytes = 0;
    for (auto _ : state) {
        QString withBreaks = text;
        const QByteArray encoded = cp1250::encode(withBreaks.replace(u'\n', QStringLiteral("\r\n")));
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded);
    }
    setBytes(state, bytes);
}

// The passes one by one, to see which of them costs.
void lineBreaksOnLoad(benchmark::State &state)
{
    const QByteArray note = czechNote(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(notefile::normalizeLineBreaks(note));
    setBytes(state, note.size());
}

void decode(benchmark::State &state)
{
    const QByteArray note = czechNote(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(cp1250::decode(note));
    setBytes(state, note.size());
}

void encode(benchmark::State &state)
{
    const QString text = cp1250::decode(czechNote(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cp1250::encode(text));
    setBytes(state, text.size());
}

constexpr int64_t kilobyte = 1000, mebibyte = 1 << 20;

#define SIZES Arg(kilobyte)->Arg(mebibyte)->Arg(64 * mebibyte)->Unit(benchmark::kMicrosecond)
BENCHMARK(memcpyOfTheNote)->SIZES;
BENCHMARK(fromLatin1OfTheNote)->SIZES;
BENCHMARK(loadPath)->SIZES;
BENCHMARK(savePath)->SIZES;
BENCHMARK(lineBreaksOnLoad)->SIZES;
BENCHMARK(decode)->SIZES;
BENCHMARK(encode)->SIZES;

} // namespace

BENCHMARK_MAIN();
