// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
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
