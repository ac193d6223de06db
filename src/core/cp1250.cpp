// SPDX-License-Identifier: MIT
#include "core/cp1250.h"

#include <array>

namespace {

// Bytes 0x80 to 0xFF. The five bytes the code page leaves undefined map to the C1 control with
// the same number, as Windows does, so that every byte survives a round trip.
constexpr std::array<char16_t, 128> upperHalf = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

constexpr char16_t highestMapped = 0x2122;

// The byte of each code point up to the highest the code page has; 0 where it has none (and for
// NUL itself).
constexpr auto reverseTable = [] {
    std::array<unsigned char, highestMapped + 1> table{};
    for (int i = 1; i < 0x80; ++i)
        table[std::size_t(i)] = static_cast<unsigned char>(i);
    for (int i = 0; i < 128; ++i)
        table[upperHalf[std::size_t(i)]] = static_cast<unsigned char>(0x80 + i);
    return table;
}();

// Every byte's character, so that decoding is one load per byte.
constexpr auto byteTable = [] {
    std::array<char16_t, 256> table{};
    for (int byte = 0; byte < 0x80; ++byte)
        table[std::size_t(byte)] = char16_t(byte);
    for (int i = 0; i < 128; ++i)
        table[std::size_t(0x80 + i)] = upperHalf[std::size_t(i)];
    return table;
}();

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Walks the text one code point at a time, giving each the byte the code page has for it or "?",
// so that encode() and restrictToRepertoire() cannot disagree on what is storable.
template <typename Put> void eachCharacter(std::u16string_view text, Put put)
{
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t unit = text[i];
        const unsigned char byte = cp1250::toByte(unit);
        if (byte != 0 || unit == 0) {
            put(byte);
            continue;
        }
        put(static_cast<unsigned char>('?'));
        // A surrogate pair is one character, and so one "?".
        if (isHighSurrogate(unit) && i + 1 < size && isLowSurrogate(text[i + 1]))
            ++i;
    }
}

} // namespace

namespace cp1250 {

char16_t toUnicode(unsigned char byte)
{
    return byteTable[byte];
}

unsigned char toByte(char16_t character)
{
    return character <= highestMapped ? reverseTable[character] : 0;
}

void decode(std::string_view bytes, char16_t *out)
{
    for (const char byte : bytes)
        *out++ = byteTable[static_cast<unsigned char>(byte)];
}

std::u16string decode(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    decode(bytes, text.data());
    return text;
}

std::size_t encode(std::u16string_view text, char *out)
{
    char *const start = out;
    eachCharacter(text, [&out](unsigned char byte) { *out++ = static_cast<char>(byte); });
    return std::size_t(out - start);
}

std::string encode(std::u16string_view text)
{
    std::string bytes(text.size(), '\0');
    bytes.resize(encode(text, bytes.data()));
    return bytes;
}

std::size_t restrictToRepertoire(std::u16string_view text, char16_t *out)
{
    char16_t *const start = out;
    eachCharacter(text, [&out](unsigned char byte) { *out++ = byteTable[byte]; });
    return std::size_t(out - start);
}

} // namespace cp1250
