// SPDX-License-Identifier: MIT
#include "platform/win32/utf16.h"

#include <windows.h>

namespace {

// UTF-8 to UTF-16 with these flags; false (GetLastError() set) when the system refuses it.
bool convert(std::string_view utf8, DWORD flags, std::wstring &wide)
{
    wide.clear();
    // MultiByteToWideChar fails on a zero length, so empty text has to succeed here.
    if (utf8.empty())
        return true;
    // With no buffer this call only measures, and the explicit length means no terminator is
    // counted: the bytes C3 A9 give 1.
    const int size = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), int(utf8.size()), nullptr, 0);
    if (size == 0)
        return false;
    wide.resize(std::size_t(size));
    return MultiByteToWideChar(CP_UTF8, flags, utf8.data(), int(utf8.size()), wide.data(), size) == size;
}

} // namespace

bool utf16::fromUtf8(std::string_view utf8, std::wstring &wide)
{
    if (convert(utf8, MB_ERR_INVALID_CHARS, wide))
        return true;
    // Kept because the lenient conversion below can change the thread's last error, which must
    // still describe the strict failure.
    const DWORD error = GetLastError();
    convert(utf8, 0, wide);
    SetLastError(error);
    return false;
}

std::wstring utf16::fromUtf8(std::string_view utf8)
{
    std::wstring wide;
    fromUtf8(utf8, wide);
    return wide;
}
