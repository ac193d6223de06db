// SPDX-License-Identifier: MIT
// barewin - the floor for the Windows program's start-up: one window of the same size and frame,
// centred, drawing the same note in the same place and font, and nothing else. It reads
// kavor_l.dat from the current folder.
//
// Built again with the pieces the program cannot do without, one at a time, it shows what each
// costs on its own (bench/win32/CMakeLists.txt builds the steps):
//   BARE_COMMON_CONTROLS  Common Controls 6 loaded and initialised, as the program's controls need
//   BARE_APPLICATION      a hidden application window of no size owning the window and shown
//                         with it, as the program's task bar entry needs
//   BARE_CONTROLS         the program's windowed controls in their places: the note in an edit
//                         control that takes the focus, three owner-drawn buttons, a check box,
//                         two hidden push buttons and the edit control's hidden label
#include <windows.h>

#ifdef BARE_COMMON_CONTROLS
#include <commctrl.h>
#endif

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::wstring note;
HFONT font = nullptr;
#ifdef BARE_CONTROLS
HWND edit = nullptr;
#endif

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        [[maybe_unused]] const HDC dc = BeginPaint(window, &paint);
        // With the controls, the edit control draws the note.
#ifndef BARE_CONTROLS
        SelectObject(dc, font);
        SetTextColor(dc, RGB(255, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        RECT place{18, 60, 619, 217};
        DrawTextW(dc, note.c_str(), int(note.size()), &place, DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL);
#endif
        EndPaint(window, &paint);
        return 0;
    }
#ifdef BARE_CONTROLS
    if (message == WM_DRAWITEM) {
        const auto &item = *reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        RECT face = item.rcItem;
        DrawFrameControl(item.hDC, &face, DFC_BUTTON, DFCS_BUTTONPUSH);
        wchar_t caption[32];
        const int length = GetWindowTextW(item.hwndItem, caption, 32);
        SetBkMode(item.hDC, TRANSPARENT);
        DrawTextW(item.hDC, caption, length, &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return TRUE;
    }
    if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == edit) {
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 0, 0));
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
        SetFocus(edit);
        return 0;
    }
#endif
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

#ifdef BARE_CONTROLS
HWND child(HWND parent, const wchar_t *windowClass, const wchar_t *text, DWORD style, int left, int top, int right,
           int bottom)
{
    const HWND made = CreateWindowExW(0, windowClass, text, WS_CHILD | WS_CLIPSIBLINGS | style, left, top, right - left,
                                      bottom - top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return made;
}

void makeControls(HWND window)
{
    constexpr DWORD button = WS_TABSTOP | BS_NOTIFY;
    child(window, L"BUTTON", L"Zavřít po 10 s", button | WS_VISIBLE | BS_AUTOCHECKBOX, 20, 224, 249, 241);
    child(window, L"BUTTON", L"Storno", button | BS_PUSHBUTTON, 258, 376, 619, 439);
    child(window, L"BUTTON", L"Uložit text", button | BS_PUSHBUTTON, 258, 221, 619, 377);
    child(window, L"BUTTON", L"Informace", button | WS_VISIBLE | BS_OWNERDRAW, 258, 390, 619, 439);
    child(window, L"BUTTON", L"Změnit text", button | WS_VISIBLE | BS_OWNERDRAW, 258, 330, 619, 379);
    child(window, L"BUTTON", L"OK", button | WS_VISIBLE | BS_OWNERDRAW, 258, 222, 619, 319);
    child(window, L"STATIC", L"Text", SS_LEFT, 0, 0, 0, 0);
    edit = child(window, L"EDIT", note.c_str(), WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_CENTER | ES_READONLY, 18,
                 60, 619, 217);
}
#endif

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
#ifdef BARE_COMMON_CONTROLS
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
#endif
    std::ifstream file("kavor_l.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    note.resize(bytes.size());
    note.resize(MultiByteToWideChar(1250, 0, bytes.data(), int(bytes.size()), note.data(), int(note.size())));
    font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, EASTEUROPE_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");

    HWND owner = nullptr;
#ifdef BARE_APPLICATION
    WNDCLASSEXW applicationClass{};
    applicationClass.cbSize = sizeof applicationClass;
    applicationClass.lpfnWndProc = DefWindowProcW;
    applicationClass.hInstance = instance;
    applicationClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    applicationClass.lpszClassName = L"BareApplication";
    RegisterClassExW(&applicationClass);
    owner = CreateWindowExW(0, L"BareApplication", L"KavorinLumex",
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                            nullptr, instance, nullptr);
#endif

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"BareWindow";
    RegisterClassExW(&windowClass);
    constexpr DWORD style = WS_CAPTION | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    RECT outer{0, 0, 632, 450};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    const HWND window =
        CreateWindowExW(0, L"BareWindow", L"KavorinLumex 0.6", style, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                        (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, owner, nullptr, instance, nullptr);
#ifdef BARE_CONTROLS
    makeControls(window);
#endif
#ifdef BARE_APPLICATION
    ShowWindow(owner, SW_SHOWNOACTIVATE);
#endif
    ShowWindow(window, SW_SHOWNORMAL);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
