// SPDX-License-Identifier: MIT
// The Windows-1250 codec: every byte string survives decode then encode, and whatever text the
// memo's gate lets through (restrictToRepertoire) survives encode then decode.

#include "ui/qt/cp1250qt.h"

#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString decoded = cp1250::decode(bytes);
    if (decoded.size() != bytes.size())
        fail("decode did not give one character per byte");
    if (cp1250::encode(decoded) != bytes)
        fail("decode then encode changed the bytes");
    if (cp1250::restrictToRepertoire(decoded) != decoded)
        fail("decoded text was not all storable");

    // The same input read as UTF-16, surrogates and all.
    const QString text(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    const QString storable = cp1250::restrictToRepertoire(text);
    const QByteArray encoded = cp1250::encode(storable);
    if (encoded != cp1250::encode(text))
        fail("the gate and the encoder disagree on what becomes \"?\"");
    if (cp1250::decode(encoded) != storable)
        fail("text that passed the gate changed in a save and a load");
    if (qsizetype(text.toUcs4().size()) != encoded.size())
        fail("encode did not give one byte per character");
    return 0;
}
