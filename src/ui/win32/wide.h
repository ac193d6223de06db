// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// Win32 takes UTF-16 as wchar_t, which on Windows is the same 16-bit unit as char16_t: the
// program's texts pass to the system without a copy.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

namespace wide {

inline const wchar_t *ptr(std::u16string_view text)
{
    return reinterpret_cast<const wchar_t *>(text.data());
}

// A text of the program's as a null-terminated wide string.
inline std::wstring string(std::u16string_view text)
{
    return std::wstring(ptr(text), text.size());
}

} // namespace wide
