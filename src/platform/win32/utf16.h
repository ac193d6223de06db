// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// UTF-8, the program's own encoding for names and messages, to the UTF-16 of the W functions.
// The one converter of the Windows program.
namespace utf16 {

// fromUtf8 - the text as UTF-16. False, with GetLastError() set, when the bytes are not UTF-8;
// wide then holds the text with U+FFFD in place of each such sequence.
bool fromUtf8(std::string_view utf8, std::wstring &wide);

// fromUtf8 - the text as UTF-16 for showing, with U+FFFD in place of what is not UTF-8.
std::wstring fromUtf8(std::string_view utf8);

} // namespace utf16
