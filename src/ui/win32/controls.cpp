// SPDX-License-Identifier: MIT
#include "ui/win32/controls.h"

#include "ui/win32/picture.h"
#include "ui/win32/wide.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <stdexcept>

RECT Label::bounds(HWND window) const
{
    const HDC dc = GetDC(window);
    const HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide::ptr(text), int(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return {topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy};
}

void Label::draw(HDC dc) const
{
    if (!visible)
        return;
    const HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide::ptr(text), int(text.size()), &size);
    const RECT area{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy};
    SetBkColor(dc, background);
    SetTextColor(dc, textColour);
    // ETO_OPAQUE fills the label's rectangle with its background as it draws the text.
    ExtTextOutW(dc, area.left, area.top, ETO_OPAQUE, &area, wide::ptr(text), UINT(text.size()), nullptr);
    SelectObject(dc, previous);
}

void Image::draw(HDC dc) const
{
    drawPicture(dc, place, picture);
}

namespace {

// The button classes take the second press of a double click as a double click, not a press.
LRESULT CALLBACK doubleClickIsClick(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_LBUTTONDBLCLK)
        message = WM_LBUTTONDOWN;
    else if (message == WM_NCDESTROY)
        RemoveWindowSubclass(window, doubleClickIsClick, 0);
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

Button::Button(HWND parent, int id, DWORD style, const RECT &place, HFONT font, std::u16string_view caption,
               bool visible)
    : m_id(id)
{
    // BS_NOTIFY: the window hears when the focus comes and goes, to frame the active button.
    // WS_CLIPSIBLINGS: a button drawn again never paints over one that lies above it.
    m_window = CreateWindowExW(0, L"BUTTON", wide::string(caption).c_str(),
                               WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | BS_NOTIFY | style | (visible ? WS_VISIBLE : 0),
                               place.left, place.top, place.right - place.left, place.bottom - place.top, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!m_window)
        throw std::runtime_error("Cannot create a button");
    SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowSubclass(m_window, doubleClickIsClick, 0, 0);
}

bool Button::isVisible() const
{
    return GetWindowLongW(m_window, GWL_STYLE) & WS_VISIBLE;
}

void Button::setVisible(bool visible)
{
    if (!visible && GetFocus() == m_window)
        SetFocus(GetParent(m_window));
    ShowWindow(m_window, visible ? SW_SHOWNA : SW_HIDE);
}

GlyphButton::GlyphButton(HWND parent, int id, const RECT &place, HFONT font, std::u16string_view caption,
                         const artwork::Pixels &glyph)
    : Button(parent, id, BS_OWNERDRAW, place, font, caption, true), m_font(font), m_caption(caption), m_glyph(glyph)
{
}

void GlyphButton::draw(const DRAWITEMSTRUCT &item, bool active) const
{
    const HDC dc = item.hDC;
    RECT face = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
    if (active) {
        FrameRect(dc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&face, -1, -1);
    }
    // The face of the system's push buttons: the visual style's where one is on, so that the
    // glyph buttons look like "Uložit text" and "Storno" beside them.
    if (const HTHEME theme = OpenThemeData(item.hwndItem, L"BUTTON")) {
        const int state = pressed ? PBS_PRESSED : (item.itemState & ODS_HOTLIGHT) ? PBS_HOT : PBS_NORMAL;
        DrawThemeBackground(theme, dc, BP_PUSHBUTTON, state, &face, nullptr);
        CloseThemeData(theme);
    } else {
        DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    }

    const HGDIOBJ previous = SelectObject(dc, m_font);
    SIZE text{};
    GetTextExtentPoint32W(dc, wide::ptr(m_caption), int(m_caption.size()), &text);
    constexpr int spacing = 4;
    const int shift = pressed ? 1 : 0;
    const LONG width = item.rcItem.right - item.rcItem.left, height = item.rcItem.bottom - item.rcItem.top;
    const LONG left = item.rcItem.left + (width - (glyphSize + spacing + text.cx)) / 2 + shift;
    drawGlyph(dc, left, item.rcItem.top + (height - glyphSize) / 2 + shift, m_glyph);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    TextOutW(dc, left + glyphSize + spacing, item.rcItem.top + (height - text.cy) / 2 + shift, wide::ptr(m_caption),
             int(m_caption.size()));
    SelectObject(dc, previous);

    if (item.itemState & ODS_FOCUS) {
        RECT focus = item.rcItem;
        InflateRect(&focus, -4, -4);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        DrawFocusRect(dc, &focus);
    }
}

CheckBox::CheckBox(HWND parent, int id, const RECT &place, HFONT font, std::u16string_view caption)
    : Button(parent, id, BS_AUTOCHECKBOX, place, font, caption, true)
{
}

bool CheckBox::checked() const
{
    return SendMessageW(m_window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckBox::setChecked(bool checked)
{
    SendMessageW(m_window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Timer::schedule(std::chrono::milliseconds delay)
{
    m_scheduled = SetTimer(m_owner, m_id, UINT(std::max<std::chrono::milliseconds::rep>(delay.count(), 0)), nullptr);
    return m_scheduled;
}

bool Timer::takeEvent(WPARAM id)
{
    if (id != m_id || !m_scheduled)
        return false;
    stop();
    return true;
}

void Timer::stop()
{
    KillTimer(m_owner, m_id);
    m_scheduled = false;
}

Hints::Hints(HWND window)
{
    m_tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!m_tooltip)
        throw std::runtime_error("Cannot create the hints");
    SendMessageW(m_tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 500);
    SendMessageW(m_tooltip, TTM_SETDELAYTIME, TTDT_RESHOW, 50);
    SendMessageW(m_tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 2500);
}

void Hints::add(HWND control, std::u16string_view hint)
{
    std::wstring text = wide::string(hint);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text.data();
    SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Hints::hide()
{
    SendMessageW(m_tooltip, TTM_POP, 0, 0);
}
