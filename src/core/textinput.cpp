// SPDX-License-Identifier: MIT
#include "core/textinput.h"

#include "core/errors.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Turns a byte source into integers and skipped lines through a small buffer that refills on
// demand. Both public readers look at a byte with peek() and step past it by advancing m_bufferPos
// themselves, which is valid only after peek() has returned a byte. A 0x1A is never stepped past,
// so the end of the text, once reached, stays reached.
constexpr int endOfText = -1;
constexpr char softEof = 0x1a;

// One word as a decimal (optional sign, -2147483647 to 2147483647) or "$"-hexadecimal (at most 8
// significant digits, read as signed) integer; nothing when it is neither.
std::optional<std::int32_t> parseInteger(std::string_view word)
{
    if (word.starts_with('$')) {
        const std::string_view digits = word.substr(1);
        if (digits.empty())
            return std::nullopt;
        std::uint32_t value = 0;
        int significant = 0;
        for (const char c : digits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::nullopt;
            // Leading zeros do not count towards the eight digits: "$00000000FF" gives 255, while
            // "$FFFFFFFF" gives -1.
            if (significant > 0 || digit != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = value << 4 | std::uint32_t(digit);
        }
        return static_cast<std::int32_t>(value); // eight digits are read as a signed 32-bit value
    }

    bool negative = false;
    std::string_view digits = word;
    if (digits.starts_with('+') || digits.starts_with('-')) {
        negative = digits.starts_with('-');
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the next multiplication starts from at most 2147483647 and
        // cannot overflow 64 bits, however long the word.
        if (value > 2147483647) // -2147483648 is refused as well
            return std::nullopt;
    }
    return std::int32_t(negative ? -value : value);
}

} // namespace

int TextInput::peek()
{
    if (m_bufferPos == m_bufferEnd) {
        if (m_endOfData)
            return endOfText;
        const std::size_t wanted = std::size_t(std::min<std::uint64_t>(bufferSize, readLimit - m_consumed));
        int error = 0;
        const std::ptrdiff_t got = wanted == 0 ? 0 : m_source.read(m_buffer.data(), wanted, error);
        if (got <= 0) {
            if (got < 0)
                ioerror::pending() = error;
            // A failed read ends the text too, so the source is not asked again.
            m_endOfData = true;
            return endOfText;
        }
        m_consumed += std::uint64_t(got);
        m_bufferPos = 0;
        m_bufferEnd = std::size_t(got);
    }
    const char c = m_buffer[m_bufferPos];
    // The cast keeps byte 0xFF at 255, distinct from endOfText, and puts bytes from 0x80 up above
    // the blank, so they count as part of a word.
    return c == softEof ? endOfText : static_cast<unsigned char>(c);
}

std::int32_t TextInput::readInteger()
{
    int c;
    while ((c = peek()) != endOfText && c <= ' ')
        ++m_bufferPos;
    if (c == endOfText)
        return 0;

    std::string word;
    while (word.size() < maxWordLength && (c = peek()) != endOfText && c > ' ') {
        word.push_back(char(c));
        ++m_bufferPos;
    }
    const std::optional<std::int32_t> value = parseInteger(word);
    if (!value) {
        ioerror::pending() = ioerror::invalidNumericInput;
        return 0;
    }
    return *value;
}

void TextInput::readLine()
{
    int c;
    while ((c = peek()) != endOfText) {
        ++m_bufferPos;
        if (c == '\r') {
            // This peek() may refill the buffer, so a CR LF split between two reads is still taken
            // whole. A lone LF does not end the line.
            if (peek() == '\n')
                ++m_bufferPos;
            return;
        }
    }
}
