// SPDX-License-Identifier: MIT
#include "ui/win32/memo.h"

#include "core/cp1250.h"
#include "core/errors.h"
#include "core/texts.h"
#include "ui/win32/accessibility.h"
#include "ui/win32/wide.h"

#include <commctrl.h>
#include <imm.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace {

// The edit control holds every line break as CR LF; what enters it comes with any kind.
std::u16string withCrLf(std::u16string_view text)
{
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            result += u"\r\n";
        } else {
            result += text[i];
        }
    }
    return result;
}

std::pair<std::size_t, std::size_t> selection(HWND window)
{
    DWORD start = 0, end = 0;
    SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {std::min(start, end), std::max(start, end)};
}

bool keyDown(int key)
{
    return GetKeyState(key) < 0;
}

} // namespace

Memo::Memo(HWND parent, int id, const RECT &place, HFONT font, std::u16string_view text)
{
    // The edit control has no caption of its own to be called by. Made first, the label lies just
    // above the control, where a screen reader looks for it.
    m_label = accessibility::addLabel(parent, texts::memoName);
    m_window = CreateWindowExW(0, L"EDIT", wide::string(text).c_str(),
                               WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL |
                                   ES_WANTRETURN | ES_CENTER | ES_READONLY,
                               place.left, place.top, place.right - place.left, place.bottom - place.top, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!m_window)
        throw std::runtime_error("Cannot create the memo");
    SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The gate is the only limit; the control's own would stop typing at 32 767 characters.
    SendMessageW(m_window, EM_SETLIMITTEXT, 0, 0);
    SetWindowSubclass(m_window, gateProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

std::u16string Memo::text() const
{
    std::u16string result(GetWindowTextLengthW(m_window) + 1, u'\0');
    result.resize(GetWindowTextW(m_window, reinterpret_cast<wchar_t *>(result.data()), int(result.size())));
    return result;
}

void Memo::load(std::string_view fileBytes)
{
    const std::string_view bytes = gate::beforeNul(fileBytes);
    if (!gate::within(bytes, capacity))
        throw EInvalidOperation("Text exceeds memo capacity");
    const std::u16string incoming = cp1250::decode(bytes);
    // Drawn once, when the whole text is in.
    SendMessageW(m_window, WM_SETREDRAW, FALSE, 0);
    DefSubclassProc(m_window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(incoming.c_str()));
    SendMessageW(m_window, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(m_window, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

std::string Memo::fileBytes() const
{
    return cp1250::encode(text());
}

bool Memo::holdsFileBytes(std::string_view fileBytes) const
{
    return this->fileBytes() == fileBytes;
}

void Memo::setReadOnly(bool readOnly)
{
    if (readOnly == isReadOnly())
        return;
    SendMessageW(m_window, EM_SETREADONLY, readOnly, 0);
    // Edit mode shows in a banner painted on the form, which a screen reader cannot see.
    accessibility::stateChanged(m_window);
}

bool Memo::isReadOnly() const
{
    return GetWindowLongW(m_window, GWL_STYLE) & ES_READONLY;
}

std::ptrdiff_t Memo::fitting(std::u16string_view incoming, std::size_t start, std::size_t end) const
{
    const std::u16string current = text();
    const std::u16string_view whole = current;
    return gate::fitting(whole.substr(0, start), incoming, whole.substr(end), capacity);
}

bool Memo::replaceSelection(std::u16string_view incoming)
{
    const std::u16string storable = withCrLf(gate::storable(incoming));
    const auto [start, end] = selection(m_window);
    const std::ptrdiff_t fits = fitting(storable, start, end);
    if (fits < 0 || (fits == 0 && !storable.empty())) {
        MessageBeep(MB_OK);
        return false;
    }
    const std::u16string taken = storable.substr(0, std::size_t(fits));
    DefSubclassProc(m_window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(taken.c_str()));
    return true;
}

bool Memo::takesWhole(std::u16string_view storable) const
{
    const auto [start, end] = selection(m_window);
    return fitting(storable, start, end) == std::ptrdiff_t(storable.size());
}

bool Memo::removalFits(std::size_t start, std::size_t end) const
{
    return fitting(u"", start, end) >= 0;
}

void Memo::removalRange(bool backwards, std::size_t &start, std::size_t &end) const
{
    const std::u16string current = text();
    std::tie(start, end) = selection(m_window);
    if (start != end)
        return;
    // A line break goes as a whole.
    if (backwards && start > 0)
        start -= start >= 2 && current[start - 1] == u'\n' && current[start - 2] == u'\r' ? 2 : 1;
    else if (!backwards && end < current.size())
        end += current[end] == u'\r' && end + 1 < current.size() && current[end + 1] == u'\n' ? 2 : 1;
}

LRESULT CALLBACK Memo::gateProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
{
    auto &memo = *reinterpret_cast<Memo *>(self);
    const bool editable = !memo.isReadOnly();
    switch (message) {
    case WM_CHAR:
    case WM_IME_CHAR: {
        if (!editable)
            break;
        const auto character = static_cast<char16_t>(wParam);
        // A character beyond the BMP comes as two messages and stands as one "?".
        if (character >= 0xd800 && character < 0xdc00) {
            memo.m_highSurrogate = character;
            return 0;
        }
        const bool pairEnd = character >= 0xdc00 && character < 0xe000;
        const bool lonePairEnd = pairEnd && !memo.m_highSurrogate;
        memo.m_highSurrogate = 0;
        if (character == u'\b') {
            std::size_t start = 0, end = 0;
            memo.removalRange(true, start, end);
            if (!memo.removalFits(start, end)) {
                MessageBeep(MB_OK);
                return 0;
            }
            break;
        }
        // Other control characters are the control's shortcuts (copy, paste, cut, undo); a tab
        // (Ctrl+Tab) is text.
        const bool lineBreak = character == u'\r' || character == u'\n';
        if (!lineBreak && character != u'\t' && (character < u' ' || character == 0x7f))
            break;
        // Typing keeps the control's own handling; only what it takes is decided here.
        const char16_t typed[] = {pairEnd ? u'?' : character, 0};
        const std::u16string storable = lineBreak ? u"\r\n" : gate::storable(typed);
        if (lonePairEnd || !memo.takesWhole(storable)) {
            MessageBeep(MB_OK);
            return 0;
        }
        return DefSubclassProc(window, message, lineBreak ? u'\r' : storable[0], lParam);
    }
    case WM_KEYDOWN:
        // The control pastes Shift+Insert by itself, past WM_PASTE and so past the gate.
        if (wParam == VK_INSERT && keyDown(VK_SHIFT) && !keyDown(VK_CONTROL)) {
            SendMessageW(window, WM_PASTE, 0, 0);
            return 0;
        }
        if (editable && wParam == VK_DELETE && !keyDown(VK_CONTROL)) {
            std::size_t start = 0, end = 0;
            memo.removalRange(keyDown(VK_SHIFT), start, end);
            if (!memo.removalFits(start, end)) {
                MessageBeep(MB_OK);
                return 0;
            }
        }
        break;
    case WM_CUT:
    case WM_CLEAR:
        if (editable) {
            const auto [start, end] = selection(window);
            if (!memo.removalFits(start, end))
                return 0;
        }
        break;
    case WM_PASTE: {
        if (!editable || !OpenClipboard(window))
            return 0;
        std::u16string pasted;
        if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto *characters = static_cast<const char16_t *>(GlobalLock(data))) {
                pasted = characters;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        if (!pasted.empty())
            memo.replaceSelection(pasted);
        return 0;
    }
    case EM_REPLACESEL:
        if (lParam)
            memo.replaceSelection(reinterpret_cast<const char16_t *>(lParam));
        return 0;
    case WM_SETTEXT: {
        const std::u16string incoming =
            withCrLf(gate::storable(lParam ? std::u16string_view(reinterpret_cast<const char16_t *>(lParam)) : u""));
        if (!gate::within(std::u16string_view(incoming), capacity))
            return FALSE;
        return DefSubclassProc(window, message, wParam, reinterpret_cast<LPARAM>(incoming.c_str()));
    }
    case WM_IME_COMPOSITION:
        if (editable && (lParam & GCS_RESULTSTR)) {
            const HIMC context = ImmGetContext(window);
            const LONG size = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
            std::u16string result(std::max<LONG>(size, 0) / sizeof(char16_t), u'\0');
            ImmGetCompositionStringW(context, GCS_RESULTSTR, result.data(), size);
            ImmReleaseContext(window, context);
            memo.replaceSelection(result);
            lParam &= ~(GCS_RESULTSTR | GCS_RESULTREADSTR | GCS_RESULTCLAUSE | GCS_RESULTREADCLAUSE);
            if (!lParam)
                return 0;
        }
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, gateProc, 0);
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}
