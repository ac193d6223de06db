// SPDX-License-Identifier: MIT
#include "ui/win32/application.h"

#include "core/errors.h"
#include "core/texts.h"
#include "platform/win32/utf16.h"
#include "ui/win32/wide.h"

#include <stdexcept>
#include <vector>

namespace Application {
namespace {

constexpr wchar_t windowClass[] = L"KavorinLumexApplication";

HINSTANCE theInstance = nullptr;
HWND theWindow = nullptr;
HWND theMainWindow = nullptr;
bool mainWindowShown = false;

void showMainWindow(int command)
{
    mainWindowShown = true;
    ShowWindow(theMainWindow, command);
    SetForegroundWindow(theMainWindow);
}

LRESULT CALLBACK applicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (endsSession(message, wParam, result))
        return result;
    switch (message) {
    case WM_SYSCOMMAND:
        // The task bar entry stands for the program: minimising it hides the main window, restoring
        // brings it back, and Close closes it, which ends the program.
        switch (wParam & 0xfff0) {
        case SC_MINIMIZE:
            if (theMainWindow)
                ShowWindow(theMainWindow, SW_HIDE);
            break;
        case SC_RESTORE: {
            const LRESULT restored = DefWindowProcW(window, message, wParam, lParam);
            if (theMainWindow)
                showMainWindow(mainWindowShown ? SW_SHOW : SW_SHOWNORMAL);
            return restored;
        }
        case SC_CLOSE:
            if (theMainWindow)
                PostMessageW(theMainWindow, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && theMainWindow && IsWindowVisible(theMainWindow) &&
            IsWindowEnabled(theMainWindow))
            SetActiveWindow(theMainWindow);
        return 0;
    case WM_CLOSE:
        if (theMainWindow)
            PostMessageW(theMainWindow, WM_CLOSE, 0, 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A box is modal to the whole program: every window of it that takes input now is disabled while
// the box is open, and the window that was active is active again afterwards.
int modalBox(const wchar_t *text, UINT flags)
{
    std::vector<HWND> disabled;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) -> BOOL {
            if (window != theWindow && IsWindowVisible(window) && IsWindowEnabled(window)) {
                EnableWindow(window, FALSE);
                reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&disabled));
    const HWND active = GetActiveWindow();
    const int answer = MessageBoxW(theWindow, text, wide::string(texts::applicationTitle).c_str(), flags);
    for (const HWND window : disabled) {
        if (IsWindow(window))
            EnableWindow(window, TRUE);
    }
    if (active && IsWindow(active))
        SetActiveWindow(active);
    return answer;
}

} // namespace

void initialize(HINSTANCE instance)
{
    theInstance = instance;
    WNDCLASSEXW windowClassInfo{};
    windowClassInfo.cbSize = sizeof windowClassInfo;
    windowClassInfo.lpfnWndProc = applicationProc;
    windowClassInfo.hInstance = instance;
    windowClassInfo.hIcon = LoadIconW(instance, L"MAINICON");
    windowClassInfo.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClassInfo.lpszClassName = windowClass;
    if (!RegisterClassExW(&windowClassInfo))
        throw std::runtime_error("Cannot register the application window");
    // No size, at the centre of the screen: the window is never seen, but its task bar entry is,
    // and a box that it owns is centred on the screen.
    theWindow = CreateWindowExW(0, windowClass, wide::string(texts::applicationTitle).c_str(),
                                WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                                GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                                nullptr, instance, nullptr);
    if (!theWindow)
        throw std::runtime_error("Cannot create the application window");
    // The task bar entry offers Restore, Minimize and Close only.
    const HMENU menu = GetSystemMenu(theWindow, FALSE);
    for (const UINT command : {SC_MAXIMIZE, SC_SIZE, SC_MOVE})
        DeleteMenu(menu, command, MF_BYCOMMAND);
}

HINSTANCE instance()
{
    return theInstance;
}

HWND handle()
{
    return theWindow;
}

void guarded(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &failure) {
        showError(errorBoxText(failureMessage(failure)));
    }
}

void showError(std::string_view text)
{
    modalBox(utf16::fromUtf8(text).c_str(), MB_OK | MB_ICONERROR | MB_APPLMODAL);
}

void showMessage(std::u16string_view text)
{
    modalBox(wide::string(text).c_str(), MB_OK | MB_APPLMODAL);
}

void run(HWND mainWindow, const KeyboardRule &rule)
{
    theMainWindow = mainWindow;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const int command = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
    if (command == SW_SHOWMINNOACTIVE) {
        // The application is minimised instead; the window shows when the user restores it.
        ShowWindow(theWindow, SW_SHOWMINNOACTIVE);
    } else {
        ShowWindow(theWindow, SW_SHOWNOACTIVATE);
        showMainWindow(command == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    }

    // From here on the start is over: a failure that escapes a message's handling is shown in the
    // error box like any handler's, never as a failed start.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        guarded([&] {
            if (rule && rule(message))
                return;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        });
    }
    immediateExit();
}

void immediateExit()
{
    // Destroying the application window destroys every window it owns: the main window with its
    // controls and hints, and an open box. Whatever fails meanwhile, the exit is still code 0.
    try {
        if (theWindow)
            DestroyWindow(theWindow);
    } catch (...) {
    }
    ExitProcess(0);
}

bool endsSession(UINT message, WPARAM wParam, LRESULT &result)
{
    if (message == WM_QUERYENDSESSION) {
        result = TRUE;
        return true;
    }
    if (message == WM_ENDSESSION) {
        if (wParam)
            immediateExit();
        result = 0;
        return true;
    }
    return false;
}

} // namespace Application
