// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The one Windows-1250 codec of the program, for both front ends: lossless for every byte, "?"
// for what it cannot store. Text is UTF-16, as both Qt and Win32 hold it; callers that already
// own a buffer of the right size decode and encode into it, so a 16 MiB note is not copied twice.
namespace cp1250 {

// toUnicode - the character of one byte; the five bytes the code page leaves undefined map to
// U+0081, U+0083, U+0088, U+0090 and U+0098.
char16_t toUnicode(unsigned char byte);

// toByte - the byte of one character, or 0 when the code page cannot store it (U+0000 itself is 0
// too: callers cut at the first NUL before encoding).
unsigned char toByte(char16_t character);

// decode - one character per byte into out, which holds at least bytes.size() characters.
void decode(std::string_view bytes, char16_t *out);
std::u16string decode(std::string_view bytes);

// encode - one byte per character into out, which holds at least text.size() bytes; a character
// outside the code page becomes "?", one per code point (a surrogate pair gives one "?").
// Returns the number of bytes written.
std::size_t encode(std::u16string_view text, char *out);
std::string encode(std::u16string_view text);

// restrictToRepertoire - the text with every character the code page cannot store replaced by
// "?", one per code point, into out (at least text.size() characters). Returns its length.
std::size_t restrictToRepertoire(std::u16string_view text, char16_t *out);

} // namespace cp1250
