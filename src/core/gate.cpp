// SPDX-License-Identifier: MIT
#include "core/gate.h"

#include "core/cp1250.h"

#include <algorithm>

namespace {

// The length of the line break that starts at i: 2 for CR LF, 1 for any other break, 0 for none.
std::size_t lineBreakAt(std::u16string_view text, std::size_t i)
{
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n' && c != u'\u2029' && c != u'\u2028')
        return 0;
    return c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
}

// One pass for both kinds of text: CR and LF are the only breaks either holds.
template <typename Text> gate::Shape measure(Text text)
{
    gate::Shape shape;
    std::size_t lineStart = 0;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        if (c == '\n' && i > 0 && text[i - 1] == '\r') {
            lineStart = i + 1; // the LF of a CR LF, counted at its CR
            continue;
        }
        shape.longestLine = std::max(shape.longestLine, i - lineStart);
        ++shape.lines;
        if (c == '\n' || i + 1 == size || text[i + 1] != '\n')
            ++shape.bytes; // a lone CR or LF becomes CR LF
        lineStart = i + 1;
    }
    shape.bytes += size;
    shape.longestLine = std::max(shape.longestLine, size - lineStart);
    return shape;
}

} // namespace

namespace gate {

Shape shapeOf(std::u16string_view text)
{
    return measure(text);
}

Shape shapeOf(std::string_view fileBytes)
{
    return measure(fileBytes);
}

bool within(const Shape &shape, const Capacity &capacity)
{
    return shape.bytes <= capacity.bytes && shape.lines <= capacity.lines && shape.longestLine <= capacity.lineLength;
}

std::u16string_view beforeNul(std::u16string_view text)
{
    return text.substr(0, text.find(u'\0'));
}

std::string_view beforeNul(std::string_view bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

std::u16string storable(std::u16string_view incoming)
{
    const std::u16string_view kept = beforeNul(incoming);
    std::u16string text(kept.size(), u'\0');
    text.resize(cp1250::restrictToRepertoire(kept, text.data()));
    return text;
}

std::ptrdiff_t fitting(std::u16string_view incoming, const Room &room, const Capacity &capacity)
{
    std::ptrdiff_t best = -1;
    std::size_t bytes = 0;
    std::size_t breaks = 0;
    std::size_t line = room.lineBefore;
    for (std::size_t i = 0;;) {
        if (line + room.lineAfter <= capacity.lineLength)
            best = std::ptrdiff_t(i);
        if (i == incoming.size())
            return best;
        if (const std::size_t breakLength = lineBreakAt(incoming, i)) {
            bytes += 2;
            ++breaks;
            line = 0;
            i += breakLength;
        } else {
            ++bytes;
            ++line;
            ++i;
        }
        if (bytes > room.bytes || breaks > room.breaks || line > capacity.lineLength)
            return best;
    }
}

} // namespace gate
