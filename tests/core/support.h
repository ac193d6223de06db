// SPDX-License-Identifier: MIT
#pragma once

#include <doctest.h>

#include <string>
#include <string_view>

// UTF-16 text shown as code units in hexadecimal, so that a failing comparison says which
// character differs.
namespace doctest {
template <> struct StringMaker<std::u16string>
{
    static String convert(const std::u16string &text)
    {
        static constexpr char digits[] = "0123456789abcdef";
        std::string shown = "u\"";
        for (const char16_t unit : text) {
            if (unit >= 0x20 && unit < 0x7f) {
                shown += char(unit);
                continue;
            }
            shown += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                shown += digits[(unit >> shift) & 0xf];
        }
        shown += '"';
        return String(shown.c_str());
    }
};
} // namespace doctest

// Bytes shown the same way.
inline std::string hexBytes(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string shown;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        shown += digits[value >> 4];
        shown += digits[value & 0xf];
        shown += ' ';
    }
    return shown;
}
