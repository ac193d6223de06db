// SPDX-License-Identifier: MIT
#include "platform/win32/utf16.h"
#include "ui/win32/application.h"
#include "ui/win32/mainwindow.h"

#include <commctrl.h>

#include <exception>

// The program reads no command line: the entry point takes none of its arguments.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    try {
        const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&classes);
        Application::initialize(instance);
        auto *window = new MainWindow;
        Application::run(window->handle(), [window](MSG &message) { return window->keyboardRule(message); });
    } catch (const std::exception &failure) {
        // Nothing of the program's own catches a start-up that fails outside FormCreate.
        MessageBoxW(nullptr, utf16::fromUtf8(failure.what()).c_str(), L"Application Error", MB_OK | MB_ICONERROR);
        return 1;
    }
}
