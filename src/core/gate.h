// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The rules of the memo's gate, the one way into the note's text for a load, keys, an input
// method, a paste and a drop, whatever the front end: the text is cut at its first NUL, holds
// only characters that Windows-1250 can store ("?" in place of the others), and stays within the
// memo's capacity. What the memo holds is therefore exactly what a save writes and a load gives
// back.
namespace gate {

// The capacity, one rule in file form (one byte per character, two per line break): at most
// `bytes` bytes, in at most `lines` lines, none longer than `lineLength` characters. Each front
// end's memo sets its own numbers, measured on its own text control.
struct Capacity
{
    std::size_t bytes;
    std::size_t lines;
    std::size_t lineLength;
};

// The measures of a text in file form.
struct Shape
{
    std::size_t bytes = 0;
    std::size_t lines = 1;
    std::size_t longestLine = 0;
};

// shapeOf - the measures of a text or of a file's bytes; any line break (CR LF, a lone CR, a lone
// LF) counts as one, as the memo will hold it.
Shape shapeOf(std::u16string_view text);
Shape shapeOf(std::string_view fileBytes);

bool within(const Shape &shape, const Capacity &capacity);

// The capacity of the Windows memo, the system's edit control. Measured in wine, the control's
// cost is not the text's length: it lays a line out once, and again for every further row it
// wraps into, from that row's start to the line's end; a row where it must cut a word costs
// several times as much, and each control character in the rest of the line far more. A long
// line therefore costs about the square of its length, and a short one next to nothing. The rule
// counts that work: a line is cut into rows `rowWidth` pixels wide, by the width of each
// character in the memo's font (whole words, blank separated, while they fit; a wider word cut),
// and each row after the first costs the characters from its start to the line's end, times
// 1 + insideWordCost where it cuts a word, plus controlCost for each control character among
// them (below a blank, DEL, the C1 controls); the first row costs the line's length. A text may
// hold at most `work` of it, in at most `bytes` bytes (file form) and `lines` lines.
struct LayoutCapacity
{
    std::size_t bytes;
    std::size_t lines;
    std::size_t work;
    std::size_t rowWidth;
    std::size_t insideWordCost;
    std::size_t controlCost;
    // The width of each character, by its Windows-1250 byte (a character outside the code page
    // counts as the widest).
    std::array<std::uint8_t, 256> widths;
};

// The advance widths of MS Sans Serif 16 px, by Windows-1250 byte (a control character shows as
// a box).
// clang-format off
inline constexpr std::array<std::uint8_t, 256> msSansSerif16Widths{
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, // 0x00
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, // 0x10
     4,  4,  6,  9,  9, 14, 11,  3,  5,  5,  6,  9,  4,  5,  4,  4, // 0x20
     9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  4,  4,  9,  9,  9,  9, // 0x30
    16, 11, 11, 12, 12, 11, 10, 12, 12,  4,  8, 11,  9, 13, 12, 12, // 0x40
    11, 12, 12, 11, 10, 12, 11, 15, 11, 11, 10,  4,  4,  4,  8,  9, // 0x50
     5,  9,  9,  8,  9,  9,  4,  9,  9,  4,  4,  8,  4, 13,  9,  9, // 0x60
     9,  9,  5,  8,  4,  9,  8, 12,  8,  8,  8,  5,  4,  5,  9, 12, // 0x70
     9, 12,  4, 12,  5, 16,  9,  9, 12, 16, 11,  5, 11, 10, 10, 10, // 0x80
    12,  4,  4,  5,  5,  6,  9, 16, 12, 16,  8,  5,  8,  6,  8,  8, // 0x90
     4,  5,  5,  9,  9, 11,  4,  9,  5, 12, 11,  9,  9,  5, 12, 10, // 0xA0
     6,  9,  5,  4,  5,  9,  9,  5,  5,  9,  8,  9,  9,  5,  5,  8, // 0xB0
    12, 11, 11, 11, 11,  9, 12, 12, 12, 11, 11, 11, 11,  4,  4, 12, // 0xC0
    12, 12, 12, 12, 12, 12, 12,  9, 12, 12, 12, 12, 12, 11, 10, 10, // 0xD0
     5,  9,  9,  9,  9,  4,  8,  8,  8,  9,  9,  9,  9,  4,  4, 10, // 0xE0
     9,  9,  9,  9,  9,  9,  9,  9,  5,  9,  9,  9,  9,  8,  4,  5, // 0xF0
};
// clang-format on

// The Windows memo's numbers: its rows are 593 px wide, in MS Sans Serif 16 px. Any text this
// takes is set and drawn within about 1.3 s in wine on a slow machine (bench/README.md has the
// figures per shape); ordinary prose fits in paragraphs of up to about 28,000 characters.
inline constexpr LayoutCapacity editControl{65536, 16384, 5'300'000, 593, 4, 2500, msSansSerif16Widths};

// layoutWork - what the layout of this text costs by the capacity's rule; any line break (CR LF,
// a lone CR, a lone LF) ends a line.
std::size_t layoutWork(std::u16string_view text, const LayoutCapacity &capacity);
std::size_t layoutWork(std::string_view fileBytes, const LayoutCapacity &capacity);

// within - whether a text (or a file's bytes, Windows-1250) is within every limit of the capacity.
bool within(std::u16string_view text, const LayoutCapacity &capacity);
bool within(std::string_view fileBytes, const LayoutCapacity &capacity);

// fitting - the length of the longest start of incoming found to fit between before and after,
// never half a CR LF; -1 when not even joining before and after fits. A line break may make a
// text cheaper, so a start is sought by halving: what is taken always fits, and one character
// more does not.
std::ptrdiff_t fitting(std::u16string_view before, std::u16string_view incoming, std::u16string_view after,
                       const LayoutCapacity &capacity);

// beforeNul - the text up to its first NUL.
std::u16string_view beforeNul(std::u16string_view text);
std::string_view beforeNul(std::string_view bytes);

// storable - what of an incoming text may enter at all: up to its first NUL, with "?" for each
// character the code page cannot store (one per code point).
std::u16string storable(std::u16string_view incoming);

// What the capacity leaves for a text put in place of a selection: the bytes and line breaks
// still free once the selection is gone, and the characters of the line before and after it.
struct Room
{
    std::size_t bytes = 0;
    std::size_t breaks = 0;
    std::size_t lineBefore = 0;
    std::size_t lineAfter = 0;
};

// fitting - the length of the longest start of incoming that fits the room, never half a CR LF;
// -1 when not even removing the selection fits (it joins too long a line).
std::ptrdiff_t fitting(std::u16string_view incoming, const Room &room, const Capacity &capacity);

} // namespace gate
