// SPDX-License-Identifier: MIT
// The real main window, driven through its controls' messages in a scratch folder: layout, modes,
// the note and setting files, focus and keys, boxes and the timer. Paths that end the program
// (" OK", the auto-close tick, Enter on the default button) are left to the end-to-end suite.
#include "core/texts.h"
#include "ui/win32/application.h"
#include "ui/win32/unit1.h"

#include <doctest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string readFile(const char *name)
{
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void writeFile(const char *name, const std::string &bytes)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// Handles what is waiting, passing input through the window's keyboard rule as the event loop does.
void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (Form1 && Form1->keyboardRule(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// What a message box of this process showed; each box is answered with OK as soon as it is seen.
struct Box
{
    std::wstring caption;
    std::wstring text;
    bool icon;
};

class BoxWatcher
{
public:
    BoxWatcher()
        : m_thread([this] {
              while (!m_stop) {
                  EnumWindows(
                      [](HWND window, LPARAM self) -> BOOL {
                          DWORD process = 0;
                          GetWindowThreadProcessId(window, &process);
                          wchar_t className[16] = {};
                          GetClassNameW(window, className, 16);
                          if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
                              std::wstring(className) == L"#32770")
                              reinterpret_cast<BoxWatcher *>(self)->answer(window);
                          return TRUE;
                      },
                      reinterpret_cast<LPARAM>(this));
                  Sleep(20);
              }
          })
    {
    }
    ~BoxWatcher()
    {
        m_stop = true;
        m_thread.join();
    }
    std::vector<Box> boxes()
    {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }

private:
    void answer(HWND box)
    {
        wchar_t caption[64] = {}, text[512] = {};
        GetWindowTextW(box, caption, 64);
        GetDlgItemTextW(box, 0xffff, text, 512); // the box's text
        // The icon's control: 20 on Windows, 0x440 under wine; a box without an icon shows none in it.
        bool icon = false;
        for (const int id : {0x14, 0x440})
            icon = icon || SendDlgItemMessageW(box, id, STM_GETICON, 0, 0) != 0;
        {
            std::lock_guard lock(m_mutex);
            m_boxes.push_back({caption, text, icon});
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        while (IsWindow(box) && !m_stop)
            Sleep(10);
    }

    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Box> m_boxes;
    std::thread m_thread;
};

const char note[] = "Ahoj\r\nsv\xec" "te";

// One main window for the whole run, built in a scratch folder that holds a note and a setting 0.
TForm1 &form()
{
    static TForm1 *built = [] {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        const std::wstring scratch = std::wstring(folder) + L"kavorin-form-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(scratch.c_str(), nullptr);
        SetCurrentDirectoryW(scratch.c_str());
        writeFile("kavor_l.dat", note);
        writeFile("Kavor_l.vyp", "0\r\n");
        Application::initialize(GetModuleHandleW(nullptr));
        new TForm1;
        ShowWindow(Application::handle(), SW_SHOWNOACTIVATE);
        ShowWindow(Form1->handle(), SW_SHOWNORMAL);
        SetForegroundWindow(Form1->handle());
        pump();
        return Form1;
    }();
    return *built;
}

void click(HWND button)
{
    SendMessageW(button, BM_CLICK, 0, 0);
    pump();
}

void pressKey(WORD key, bool shift = false)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG message{GetFocus() ? GetFocus() : form().handle(), WM_KEYDOWN, key, 1, 0, {}};
    if (!form().keyboardRule(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    pump();
}

bool editMode()
{
    TForm1 &f = form();
    const bool edit = !f.Memo1->isReadOnly();
    CHECK(f.Button1->isVisible() == edit);
    CHECK(f.Button2->isVisible() == edit);
    CHECK(f.Label2->visible == edit);
    return edit;
}

std::u16string memoText()
{
    const HWND memo = form().Memo1->handle();
    std::u16string text(GetWindowTextLengthW(memo) + 1, u'\0');
    text.resize(GetWindowTextW(memo, reinterpret_cast<wchar_t *>(text.data()), int(text.size())));
    return text;
}

void toNormalMode()
{
    writeFile("kavor_l.dat", note);
    if (!form().Memo1->isReadOnly())
        click(form().Button2->handle());
    REQUIRE_FALSE(editMode());
}

std::wstring windowText(HWND window)
{
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

} // namespace

TEST_CASE("the window is laid out at the window font's scale, as its frame and owner say")
{
    TForm1 &f = form();
    // The window font's "0" decides the scale: 13 px leaves the layout as designed.
    const HDC screen = GetDC(nullptr);
    const HFONT font = CreateFontW(-MulDiv(11, GetDeviceCaps(screen, LOGPIXELSY), 96), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                                   DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Sans Serif");
    SelectObject(screen, font);
    SIZE zero{};
    GetTextExtentPoint32W(screen, L"0", 1, &zero);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    const auto px = [&](int value) { return MulDiv(value, zero.cy, 13); };

    RECT client{};
    GetClientRect(f.handle(), &client);
    CHECK(client.right == px(632));
    CHECK(client.bottom == px(450));
    CHECK(windowText(f.handle()) == L"KavorinLumex 0.6");
    const LONG style = GetWindowLongW(f.handle(), GWL_STYLE);
    CHECK((style & WS_CAPTION) == WS_CAPTION);
    CHECK((style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0);
    // The application's window owns it and carries the task bar entry.
    CHECK(GetWindow(f.handle(), GW_OWNER) == Application::handle());
    CHECK(windowText(Application::handle()) == L"KavorinLumex");

    struct Row
    {
        const char *name;
        HWND control;
        RECT place;
        bool visible;
    };
    const Row rows[] = {
        {"Memo1", f.Memo1->handle(), {18, 60, 619, 217}, true},
        {"BitBtn1", f.BitBtn1->handle(), {258, 222, 619, 319}, true},
        {"BitBtn2", f.BitBtn2->handle(), {258, 330, 619, 379}, true},
        {"BitBtn3", f.BitBtn3->handle(), {258, 390, 619, 439}, true},
        {"Button1", f.Button1->handle(), {258, 221, 619, 377}, false},
        {"Button2", f.Button2->handle(), {258, 376, 619, 439}, false},
        {"CheckBox1", f.CheckBox1->handle(), {20, 224, 249, 241}, true},
    };
    for (const Row &row : rows) {
        CAPTURE(row.name);
        RECT place{};
        GetWindowRect(row.control, &place);
        MapWindowPoints(nullptr, f.handle(), reinterpret_cast<POINT *>(&place), 2);
        // Left and top scale, and so do width and height.
        CHECK(place.left == px(row.place.left));
        CHECK(place.top == px(row.place.top));
        CHECK(place.right - place.left == px(row.place.right - row.place.left));
        CHECK(place.bottom - place.top == px(row.place.bottom - row.place.top));
        CHECK(bool(IsWindowVisible(row.control)) == row.visible);
    }
    CHECK(f.Label1->topLeft.x == px(240));
    CHECK(f.Label2->topLeft.y == px(16));
    CHECK(memoText() == u"Ahoj\r\nsvěte");
    // The first activation gives the memo the focus.
    CHECK(GetFocus() == f.Memo1->handle());
    CHECK_FALSE(f.CheckBox1->checked());
    CHECK_FALSE(f.Timer1->enabled());
}

TEST_CASE("edit mode: the save writes the memo's text, Storno reads the file again")
{
    TForm1 &f = form();
    toNormalMode();
    click(f.BitBtn2->handle());
    CHECK(editMode());

    SendMessageW(f.Memo1->handle(), EM_SETSEL, 0, -1);
    SendMessageW(f.Memo1->handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"Nový\r\ntext\u4e2d\r\n"));
    click(f.Button1->handle());
    CHECK_FALSE(editMode());
    CHECK(readFile("kavor_l.dat") == "Nov\xfd\r\ntext?\r\n");

    // Storno shows what the file holds now, also when another program changed it.
    click(f.BitBtn2->handle());
    writeFile("kavor_l.dat", "jinak\nLF");
    SendMessageW(f.Memo1->handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"zahodit"));
    click(f.Button2->handle());
    CHECK_FALSE(editMode());
    CHECK(memoText() == u"jinak\r\nLF");
}

TEST_CASE("a failed Storno or save shows its box and stays in edit mode")
{
    TForm1 &f = form();
    toNormalMode();
    click(f.BitBtn2->handle());
    SendMessageW(f.Memo1->handle(), EM_SETSEL, 0, -1);
    SendMessageW(f.Memo1->handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"upraveno"));
    DeleteFileW(L"kavor_l.dat");
    std::vector<Box> boxes;
    {
        BoxWatcher watcher;
        click(f.Button2->handle());
        boxes = watcher.boxes();
    }
    REQUIRE(boxes.size() == 1);
    CHECK(boxes[0].caption == L"KavorinLumex");
    CHECK(boxes[0].text == L"Cannot open file kavor_l.dat.");
    CHECK(boxes[0].icon);
    CHECK(editMode());
    CHECK(memoText() == u"upraveno");

    // The save creates the file again and ends edit mode.
    click(f.Button1->handle());
    CHECK(readFile("kavor_l.dat") == "upraveno");
    CHECK_FALSE(editMode());
}

TEST_CASE("the about box: the about text, no icon, captioned with the application title")
{
    TForm1 &f = form();
    toNormalMode();
    std::vector<Box> boxes;
    {
        BoxWatcher watcher;
        click(f.BitBtn3->handle());
        boxes = watcher.boxes();
    }
    REQUIRE(boxes.size() == 1);
    CHECK(boxes[0].caption == L"KavorinLumex");
    CHECK(boxes[0].text == std::wstring(reinterpret_cast<const wchar_t *>(texts::about.data()), texts::about.size()));
    CHECK_FALSE(boxes[0].icon);
    CHECK_FALSE(editMode());
}

TEST_CASE("Tab and Shift+Tab follow the tab order, skipping what is hidden or covered")
{
    TForm1 &f = form();
    struct Case
    {
        const char *name;
        bool edit;
        bool shift;
        std::vector<HWND> expected;
    };
    const Case cases[] = {
        {"normal mode, forwards",
         false,
         false,
         {f.BitBtn1->handle(), f.BitBtn2->handle(), f.BitBtn3->handle(), f.CheckBox1->handle(), f.Memo1->handle()}},
        {"normal mode, backwards", false, true, {f.CheckBox1->handle(), f.BitBtn3->handle(), f.BitBtn2->handle()}},
        {"edit mode, forwards",
         true,
         false,
         {f.BitBtn3->handle(), f.Button1->handle(), f.Button2->handle(), f.CheckBox1->handle(), f.Memo1->handle()}},
        {"edit mode, backwards", true, true, {f.CheckBox1->handle(), f.Button2->handle(), f.Button1->handle()}},
    };
    for (const Case &item : cases) {
        CAPTURE(item.name);
        toNormalMode();
        if (item.edit)
            click(f.BitBtn2->handle());
        SetFocus(f.Memo1->handle());
        for (const HWND expected : item.expected) {
            pressKey(VK_TAB, item.shift);
            CHECK(GetFocus() == expected);
        }
    }
}

TEST_CASE("Enter presses the focused button, never from the memo")
{
    TForm1 &f = form();
    toNormalMode();
    SetFocus(f.Memo1->handle());
    pressKey(VK_RETURN);
    CHECK_FALSE(editMode());

    SetFocus(f.BitBtn2->handle());
    pressKey(VK_RETURN);
    CHECK(editMode());
    // Covered, it keeps the focus, and Enter presses it again: nothing changes.
    pressKey(VK_RETURN);
    CHECK(editMode());

    // Leaving edit mode from the focused "Storno" gives the focus to the window; Tab goes on to
    // the memo.
    SetFocus(f.Button2->handle());
    pressKey(VK_RETURN);
    CHECK_FALSE(editMode());
    CHECK(GetFocus() == f.handle());
    pressKey(VK_TAB);
    CHECK(GetFocus() == f.Memo1->handle());
}

TEST_CASE("every change of the check box rewrites the setting file, also one made from code")
{
    TForm1 &f = form();
    toNormalMode();
    click(f.CheckBox1->handle());
    CHECK(f.CheckBox1->checked());
    CHECK(readFile("Kavor_l.vyp") == "1\r\n");
    click(f.CheckBox1->handle());
    CHECK(readFile("Kavor_l.vyp") == "0\r\n");

    f.CheckBox1->setChecked(true);
    CHECK(readFile("Kavor_l.vyp") == "1\r\n");
    // The state it already has runs nothing.
    writeFile("Kavor_l.vyp", "untouched");
    f.CheckBox1->setChecked(true);
    CHECK(readFile("Kavor_l.vyp") == "untouched");
    f.CheckBox1->setChecked(false);
    CHECK(readFile("Kavor_l.vyp") == "0\r\n");
    // A click never starts the timer.
    CHECK_FALSE(f.Timer1->enabled());
}

TEST_CASE("the timer's event is never due before its interval")
{
    Timer timer(form().handle(), 77, std::chrono::milliseconds(300));
    const auto started = std::chrono::steady_clock::now();
    timer.setEnabled(true);
    CHECK_FALSE(timer.due());
    while (!timer.due())
        Sleep(5);
    const auto waited = std::chrono::steady_clock::now() - started;
    CHECK(waited >= std::chrono::milliseconds(300));
    // And again one interval after that.
    CHECK_FALSE(timer.due());
    timer.setEnabled(false);
}

TEST_CASE("the buttons and the check box have hints, shown after 500 ms for 2500 ms")
{
    TForm1 &f = form();
    HWND tooltip = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t className[32] = {};
            GetClassNameW(window, className, 32);
            if (std::wstring(className) == TOOLTIPS_CLASSW && GetWindow(window, GW_OWNER) == Form1->handle())
                *reinterpret_cast<HWND *>(found) = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tooltip));
    REQUIRE(tooltip);
    CHECK(SendMessageW(tooltip, TTM_GETDELAYTIME, TTDT_INITIAL, 0) == 500);
    CHECK(SendMessageW(tooltip, TTM_GETDELAYTIME, TTDT_RESHOW, 0) == 50);
    CHECK(SendMessageW(tooltip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0) == 2500);

    struct Row
    {
        const char *name;
        HWND control;
        std::u16string_view hint; // empty: none
    };
    const Row rows[] = {
        {"BitBtn1", f.BitBtn1->handle(), texts::okHint},      {"BitBtn2", f.BitBtn2->handle(), texts::editHint},
        {"BitBtn3", f.BitBtn3->handle(), texts::aboutHint},   {"Button1", f.Button1->handle(), texts::saveHint},
        {"Button2", f.Button2->handle(), texts::cancelHint},  {"CheckBox1", f.CheckBox1->handle(), texts::autoCloseHint},
        {"Memo1", f.Memo1->handle(), {}},                      {"the window", f.handle(), {}},
    };
    for (const Row &row : rows) {
        CAPTURE(row.name);
        wchar_t text[256] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = f.handle();
        tool.uId = reinterpret_cast<UINT_PTR>(row.control);
        tool.lpszText = text;
        const bool known = SendMessageW(tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool));
        CHECK(known == !row.hint.empty());
        if (known) {
            SendMessageW(tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
            CHECK(std::wstring(text) == std::wstring(reinterpret_cast<const wchar_t *>(row.hint.data()), row.hint.size()));
        }
    }
}

TEST_CASE("the program lets a log-off or shut-down go ahead")
{
    CHECK(SendMessageW(form().handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == TRUE);
    CHECK(SendMessageW(Application::handle(), WM_QUERYENDSESSION, 0, 0) == TRUE);
}
