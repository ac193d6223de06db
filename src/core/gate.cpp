// SPDX-License-Identifier: MIT
#include "core/gate.h"

#include "core/cp1250.h"

#include <algorithm>
#include <vector>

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

bool isControl(char16_t c)
{
    return c < u' ' || (c >= 0x7f && c <= 0x9f);
}

bool isControl(char byte)
{
    return isControl(cp1250::toUnicode(static_cast<unsigned char>(byte)));
}

// Punctuation and symbols: the control lays a run of them out at about twice a letter's cost.
bool isPunctuation(char16_t c)
{
    if (c < 0x80)
        return c > u' ' && c < 0x7f && !(c >= u'0' && c <= u'9') && !((c | 0x20) >= u'a' && (c | 0x20) <= u'z');
    return (c >= 0xa0 && c <= 0xbf) || c == 0xd7 || c == 0xf7 || (c >= 0x2c7 && c <= 0x2dd) ||
           (c >= 0x2000 && c <= 0x206f) || c == 0x20ac || c == 0x2122;
}

bool isPunctuation(char byte)
{
    return isPunctuation(cp1250::toUnicode(static_cast<unsigned char>(byte)));
}

std::size_t widthOf(char16_t c, const gate::LayoutCapacity &capacity)
{
    const unsigned char byte = cp1250::toByte(c);
    return byte || !c ? capacity.widths[byte] : 16;
}

std::size_t widthOf(char byte, const gate::LayoutCapacity &capacity)
{
    return capacity.widths[static_cast<unsigned char>(byte)];
}

// The rows a line wraps into, as the edit control makes them: from an estimate of how many of the
// rest's characters fit, by their mean width, back to the start of a word (after a blank) that
// fits; a row with no such start is cut inside its word. Each row lays out the rest of the line
// from its start, several times over where it cuts a word, and pays for every control character
// in that rest.
template <typename Text> std::size_t lineWork(Text line, const gate::LayoutCapacity &capacity)
{
    const std::size_t length = line.size();
    // From each character to the line's end: the width, and the cost of laying it out.
    std::vector<std::size_t> widthFrom(length + 1, 0);
    std::vector<std::size_t> costFrom(length + 1, 0);
    for (std::size_t i = length; i-- > 0;) {
        widthFrom[i] = widthFrom[i + 1] + widthOf(line[i], capacity);
        costFrom[i] = costFrom[i + 1] + (isControl(line[i]) ? capacity.controlCost : isPunctuation(line[i]) ? 2 : 1);
    }
    const auto wordStartsAt = [&](std::size_t i) { return i > 0 && line[i - 1] == ' ' && line[i] != ' '; };
    const std::size_t rowWidth = capacity.rowWidth;
    std::size_t total = 0;
    for (std::size_t start = 0; start < length;) {
        const std::size_t rest = length - start;
        total += start == 0 ? rest : costFrom[start];
        if (widthFrom[start] <= rowWidth)
            break;
        double excess = double(widthFrom[start]) / double(rowWidth);
        if (excess > 1.2)
            excess -= 0.2;
        std::size_t guess = std::size_t(double(rest - 1) / excess);
        if (guess >= rest - 1)
            guess = rest >= 2 ? rest - 2 : 0;
        std::size_t row = guess;
        for (;;) {
            // Back to the start of a word, then on back while the row is still too wide.
            if (row)
                --row;
            while (row && !wordStartsAt(start + row))
                --row;
            if (!row || widthFrom[start] - widthFrom[start + row] <= rowWidth)
                break;
        }
        if (!row) {
            // No word start fits: cut before the first character that does not.
            for (row = 1; row < rest && widthFrom[start] - widthFrom[start + row + 1] <= rowWidth;)
                ++row;
            total += capacity.insideWordCost * rest;
        }
        start += row;
    }
    return total;
}

template <typename Text> std::size_t work(Text text, const gate::LayoutCapacity &capacity)
{
    std::size_t total = 0;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            total += lineWork(text.substr(lineStart, i - lineStart), capacity);
            lineStart = i + 1;
        }
    }
    return total;
}

template <typename Text> bool fits(Text text, const gate::LayoutCapacity &capacity)
{
    const gate::Shape shape = gate::shapeOf(text);
    return shape.bytes <= capacity.bytes && shape.lines <= capacity.lines && work(text, capacity) <= capacity.work;
}

} // namespace

namespace gate {

std::size_t layoutWork(std::u16string_view text, const LayoutCapacity &capacity)
{
    return work(text, capacity);
}

std::size_t layoutWork(std::string_view fileBytes, const LayoutCapacity &capacity)
{
    return work(fileBytes, capacity);
}

bool within(std::u16string_view text, const LayoutCapacity &capacity)
{
    return fits(text, capacity);
}

bool within(std::string_view fileBytes, const LayoutCapacity &capacity)
{
    return fits(fileBytes, capacity);
}

std::ptrdiff_t fitting(std::u16string_view before, std::u16string_view incoming, std::u16string_view after,
                       const LayoutCapacity &capacity)
{
    std::u16string candidate;
    const auto fitsWith = [&](std::size_t taken) {
        candidate.assign(before);
        candidate.append(incoming.substr(0, taken));
        candidate.append(after);
        return fits(std::u16string_view(candidate), capacity);
    };
    const auto splitsCrLf = [&](std::size_t taken) {
        return taken > 0 && taken < incoming.size() && incoming[taken - 1] == u'\r' && incoming[taken] == u'\n';
    };
    if (!fitsWith(0))
        return -1;
    if (fitsWith(incoming.size()))
        return std::ptrdiff_t(incoming.size());
    std::size_t low = 0;                // fits
    std::size_t high = incoming.size(); // does not
    while (high - low > 1) {
        std::size_t middle = low + (high - low) / 2;
        if (splitsCrLf(middle)) {
            if (middle + 1 < high)
                ++middle;
            else if (middle - 1 > low)
                --middle;
            else
                break;
        }
        (fitsWith(middle) ? low : high) = middle;
    }
    return std::ptrdiff_t(low);
}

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
