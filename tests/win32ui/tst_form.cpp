// SPDX-License-Identifier: MIT
// The real main window, driven through its controls' messages in a scratch folder: layout, modes,
// the note and setting files, focus and keys, boxes and the timer. Paths that end the program
// (" OK", the auto-close tick, Enter on the default button) are left to the end-to-end suite.
#include "core/texts.h"
#include "core/unit1.h"
#include "ui/win32/application.h"
#include "ui/win32/mainwindow.h"
#include "win32ui/showtext.h"

#include <doctest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using layout::Component;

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

MainWindow *theWindow = nullptr;

// Handles what is waiting, passing input through the window's keyboard rule as the event loop does.
void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (theWindow && theWindow->keyboardRule(message))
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

const char note[] = "Ahoj\r\nsv\xec"
                    "te";

// One main window for the whole run, built in a scratch folder that holds a note and a setting 0.
MainWindow &form()
{
    static MainWindow *built = [] {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        const std::wstring scratch = std::wstring(folder) + L"kavorin-form-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(scratch.c_str(), nullptr);
        SetCurrentDirectoryW(scratch.c_str());
        writeFile("kavor_l.dat", note);
        writeFile("Kavor_l.vyp", "0\r\n");
        Application::initialize(GetModuleHandleW(nullptr));
        theWindow = new MainWindow;
        ShowWindow(Application::handle(), SW_SHOWNOACTIVATE);
        ShowWindow(theWindow->handle(), SW_SHOWNORMAL);
        SetForegroundWindow(theWindow->handle());
        pump();
        return theWindow;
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
    // Down, then up, as the event loop passes them: a button takes the space bar on its release.
    for (const UINT stroke : {WM_KEYDOWN, WM_KEYUP}) {
        const LPARAM flags = stroke == WM_KEYUP ? LPARAM(0xc0000001) : 1;
        MSG message{GetFocus() ? GetFocus() : form().handle(), stroke, key, flags, 0, {}};
        if (!form().keyboardRule(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        pump();
    }
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    pump();
}

bool editMode()
{
    MainWindow &f = form();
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

// Normal mode, the memo showing the note.
void toNormalMode()
{
    writeFile("kavor_l.dat", note);
    if (form().Memo1->isReadOnly())
        click(form().BitBtn2->handle());
    click(form().Button2->handle());
    REQUIRE_FALSE(editMode());
    REQUIRE(memoText() == u"Ahoj\r\nsvěte");
}

std::wstring windowText(HWND window)
{
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

// The buttons' clicks as the window hears them, in order. A click of " OK" is only counted: its
// handler would end the test program.
class ClickRecorder
{
public:
    ClickRecorder() { SetWindowSubclass(form().handle(), proc, 1, reinterpret_cast<DWORD_PTR>(this)); }
    ~ClickRecorder() { RemoveWindowSubclass(form().handle(), proc, 1); }
    ClickRecorder(const ClickRecorder &) = delete;
    ClickRecorder &operator=(const ClickRecorder &) = delete;

    std::vector<HWND> clicks;

private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
    {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            const auto button = reinterpret_cast<HWND>(lParam);
            reinterpret_cast<ClickRecorder *>(self)->clicks.push_back(button);
            if (button == theWindow->BitBtn1->handle())
                return 0;
        }
        return DefSubclassProc(window, message, wParam, lParam);
    }
};

// A file as another program holds it: open, shared with nobody.
class HeldFile
{
public:
    explicit HeldFile(const wchar_t *name)
        : m_file(CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
        REQUIRE(m_file != INVALID_HANDLE_VALUE);
    }
    ~HeldFile() { CloseHandle(m_file); }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

private:
    HANDLE m_file;
};

void setReadOnly(const wchar_t *name, bool readOnly)
{
    SetFileAttributesW(name, readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

// The texts of the boxes that running this showed, each answered with OK; every one an error box.
template <typename Action> std::vector<std::wstring> errorBoxes(Action action)
{
    std::vector<Box> boxes;
    {
        BoxWatcher watcher;
        action();
        boxes = watcher.boxes();
    }
    std::vector<std::wstring> texts;
    for (const Box &box : boxes) {
        CHECK(box.caption == L"KavorinLumex");
        CHECK(box.icon);
        texts.push_back(box.text);
    }
    return texts;
}

} // namespace

namespace {

// The height of "0" in the window font, which is 11 px at 96 dpi and grows with the density.
int windowFontZeroHeight(int dpi)
{
    const HDC screen = GetDC(nullptr);
    const HFONT font =
        CreateFontW(-MulDiv(11, dpi, 96), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Sans Serif");
    const HGDIOBJ previous = SelectObject(screen, font);
    SIZE zero{};
    GetTextExtentPoint32W(screen, L"0", 1, &zero);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    return zero.cy;
}

int fontHeight(HFONT font)
{
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    return -description.lfHeight;
}

} // namespace

TEST_CASE("the window is laid out at the window font's scale, as its frame and owner say")
{
    MainWindow &f = form();
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A run at another density says which (CTest's win32form_120dpi): it must really get it.
    if (const char *expected = std::getenv("KAVORIN_EXPECT_DPI"))
        REQUIRE(dpi == std::atoi(expected));
    // The window font's "0" decides the scale: 13 px leaves the layout as designed.
    const int zero = windowFontZeroHeight(dpi);
    CAPTURE(dpi);
    CAPTURE(zero);
    if (dpi > 96)
        REQUIRE(zero > 13);
    const auto px = [&](int value) { return MulDiv(value, zero, 13); };

    RECT client{};
    GetClientRect(f.handle(), &client);
    CHECK(client.right == px(layout::clientWidth));
    CHECK(client.bottom == px(layout::clientHeight));
    CHECK(windowText(f.handle()) == L"KavorinLumex 0.6");
    const LONG style = GetWindowLongW(f.handle(), GWL_STYLE);
    CHECK((style & WS_CAPTION) == WS_CAPTION);
    CHECK((style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0);
    // The application's window owns it and carries the task bar entry.
    CHECK(GetWindow(f.handle(), GW_OWNER) == Application::handle());
    CHECK(windowText(Application::handle()) == L"KavorinLumex");

    // Each windowed control where the table puts it, its edges scaled, with its own font scaled
    // too; the check box has the window font, 11 px at 96 dpi.
    const std::pair<Component, HWND> controls[] = {
        {Component::Memo1, f.Memo1->handle()},         {Component::BitBtn1, f.BitBtn1->handle()},
        {Component::BitBtn2, f.BitBtn2->handle()},     {Component::BitBtn3, f.BitBtn3->handle()},
        {Component::Button1, f.Button1->handle()},     {Component::Button2, f.Button2->handle()},
        {Component::CheckBox1, f.CheckBox1->handle()},
    };
    for (const auto &[component, control] : controls) {
        const layout::Entry &entry = layout::of(component);
        INFO(doctest::String(entry.name.data(), unsigned(entry.name.size())));
        RECT place{};
        GetWindowRect(control, &place);
        MapWindowPoints(nullptr, f.handle(), reinterpret_cast<POINT *>(&place), 2);
        CHECK(place.left == px(entry.bounds.left));
        CHECK(place.top == px(entry.bounds.top));
        CHECK(place.right == px(entry.bounds.right()));
        CHECK(place.bottom == px(entry.bounds.bottom()));
        CHECK(bool(IsWindowVisible(control)) == entry.visibleAtStart);
        const int font = entry.font.face == layout::Face::WindowFont ? MulDiv(11, dpi, 96) : px(entry.font.height);
        CHECK(fontHeight(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0))) == font);
    }
    // The two labels and the picture are drawn on the window.
    const layout::Entry &heading = layout::of(Component::Label1), &banner = layout::of(Component::Label2);
    CHECK(f.Label1->topLeft.x == px(heading.bounds.left));
    CHECK(f.Label1->topLeft.y == px(heading.bounds.top));
    CHECK(fontHeight(f.Label1->font) == px(heading.font.height));
    CHECK(f.Label2->topLeft.x == px(banner.bounds.left));
    CHECK(f.Label2->topLeft.y == px(banner.bounds.top));
    CHECK(fontHeight(f.Label2->font) == px(banner.font.height));
    CHECK_FALSE(f.Label2->visible);
    const layout::Rect &picture = layout::of(Component::Image1).bounds;
    CHECK(f.Image1->place.left == px(picture.left));
    CHECK(f.Image1->place.bottom == px(picture.bottom()));
    CHECK(memoText() == u"Ahoj\r\nsvěte");
    // The first activation gives the memo the focus.
    CHECK(GetFocus() == f.Memo1->handle());
    CHECK_FALSE(f.CheckBox1->checked());
    CHECK_FALSE(f.Timer1->scheduled());
}

TEST_CASE("a later control lies above an earlier one, and the memo's label just above the memo")
{
    MainWindow &f = form();
    const std::vector<HWND> topDown = {f.CheckBox1->handle(), f.Button2->handle(), f.Button1->handle(),
                                       f.BitBtn3->handle(),   f.BitBtn2->handle(), f.BitBtn1->handle(),
                                       f.Memo1->label(),      f.Memo1->handle()};
    std::vector<HWND> children;
    for (HWND child = GetWindow(f.handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    CHECK(children == topDown);

    // In the row the two edit-mode buttons share, the mouse meets "Storno".
    toNormalMode();
    click(f.BitBtn2->handle());
    RECT upper{}, lower{};
    GetWindowRect(f.Button1->handle(), &upper);
    GetWindowRect(f.Button2->handle(), &lower);
    POINT shared{lower.left + 10, lower.top};
    REQUIRE(PtInRect(&upper, shared));
    ScreenToClient(f.handle(), &shared);
    CHECK(ChildWindowFromPointEx(f.handle(), shared, CWP_SKIPINVISIBLE) == f.Button2->handle());
    toNormalMode();
}

TEST_CASE("edit mode: the save writes the memo's text, Storno reads the file again")
{
    MainWindow &f = form();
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

TEST_CASE("Storno on an unchanged note leaves the memo alone, its selection included")
{
    MainWindow &f = form();
    toNormalMode();
    click(f.BitBtn2->handle());
    SendMessageW(f.Memo1->handle(), EM_SETSEL, 2, 5);
    click(f.Button2->handle());
    DWORD start = 0, end = 0;
    SendMessageW(f.Memo1->handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    CHECK(start == 2);
    CHECK(end == 5);

    // A note that differs from the memo by one byte replaces the text.
    click(f.BitBtn2->handle());
    SendMessageW(f.Memo1->handle(), EM_SETSEL, 2, 5);
    writeFile("kavor_l.dat", std::string(note) + "!");
    click(f.Button2->handle());
    CHECK(memoText() == u"Ahoj\r\nsvěte!");
    SendMessageW(f.Memo1->handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    CHECK(start == end);
}

TEST_CASE("a failed Storno or save shows its box and stays in edit mode, the note untouched")
{
    MainWindow &f = form();
    enum Obstacle { missing, readOnly, held };
    struct Case
    {
        const char *name;
        bool save;
        Obstacle obstacle;
        std::wstring box;
    };
    const Case cases[] = {
        {"Storno without a note file", false, missing, L"Cannot open file kavor_l.dat."},
        {"Storno while another program holds the note", false, held, L"Cannot open file kavor_l.dat."},
        {"a save over a read-only note", true, readOnly, L"Cannot create file kavor_l.dat."},
        {"a save while another program holds the note", true, held, L"Cannot create file kavor_l.dat."},
    };
    for (const Case &item : cases) {
        INFO(doctest::String(item.name));
        toNormalMode();
        click(f.BitBtn2->handle());
        SendMessageW(f.Memo1->handle(), EM_SETSEL, 0, -1);
        SendMessageW(f.Memo1->handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"upraveno"));
        if (item.obstacle == missing)
            DeleteFileW(L"kavor_l.dat");
        if (item.obstacle == readOnly)
            setReadOnly(L"kavor_l.dat", true);
        {
            std::unique_ptr<HeldFile> holder;
            if (item.obstacle == held)
                holder = std::make_unique<HeldFile>(L"kavor_l.dat");
            const HWND button = item.save ? f.Button1->handle() : f.Button2->handle();
            CHECK(errorBoxes([&] { click(button); }) == std::vector<std::wstring>{item.box});
        }
        CHECK(editMode());
        CHECK(memoText() == u"upraveno");
        setReadOnly(L"kavor_l.dat", false);
        CHECK(readFile("kavor_l.dat") == (item.obstacle == missing ? "" : note));
    }

    // Without a note, the save creates it and ends edit mode.
    DeleteFileW(L"kavor_l.dat");
    click(f.Button1->handle());
    CHECK(readFile("kavor_l.dat") == "upraveno");
    CHECK_FALSE(editMode());
}

TEST_CASE("the error box shows its UTF-8 text as it reads, and what is not UTF-8 as U+FFFD")
{
    form();
    struct Case
    {
        const char *name;
        std::string message;
        std::wstring shown;
    };
    const Case cases[] = {
        {"plain text", "Stream write error.", L"Stream write error."},
        {"Czech letters", "P\xc5\x99\xc3\xadli\xc5\xa1 mnoho.", L"P\u0159\u00edli\u0161 mnoho."},
        {"a byte that is not UTF-8", "bad \xff.", L"bad \ufffd."},
    };
    for (const Case &item : cases) {
        INFO(doctest::String(item.name));
        CHECK(errorBoxes([&] { Application::showError(item.message); }) == std::vector<std::wstring>{item.shown});
    }

    // A failure outside the form's handlers says the same as one inside them.
    CHECK(errorBoxes([] { Application::guarded([] { throw std::bad_alloc(); }); }) ==
          std::vector<std::wstring>{L"Out of memory."});
    CHECK(errorBoxes([] { Application::guarded([] { throw std::runtime_error("P\xc5\x99\xc3\xadli\xc5\xa1"); }); }) ==
          std::vector<std::wstring>{L"P\u0159\u00edli\u0161."});
}

TEST_CASE("the about box: the about text, no icon, captioned with the application title")
{
    MainWindow &f = form();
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
    MainWindow &f = form();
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
        {"edit mode, forwards, past the three covered buttons",
         true,
         false,
         {f.Button1->handle(), f.Button2->handle(), f.CheckBox1->handle(), f.Memo1->handle()}},
        {"edit mode, backwards",
         true,
         true,
         {f.CheckBox1->handle(), f.Button2->handle(), f.Button1->handle(), f.Memo1->handle()}},
    };
    for (const Case &item : cases) {
        INFO(doctest::String(item.name));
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

TEST_CASE("Enter: the memo keeps it, elsewhere it presses the focused button, else the default one")
{
    MainWindow &f = form();
    enum Focus { memo, checkBox, bitBtn2, window };
    struct Case
    {
        const char *name;
        bool edit;
        Focus focus;
        HWND pressed; // nothing: no button
        bool lineBreak;
    };
    const Case cases[] = {
        {"normal mode, the memo: nothing", false, memo, nullptr, false},
        {"edit mode, the memo: a line break", true, memo, nullptr, true},
        {"normal mode, the check box: the default button", false, checkBox, f.BitBtn1->handle(), false},
        {"normal mode, the window: the default button", false, window, f.BitBtn1->handle(), false},
        {"normal mode, a button: that button", false, bitBtn2, f.BitBtn2->handle(), false},
        {"edit mode, the check box: no default button", true, checkBox, nullptr, false},
        // Covered, it keeps the focus, and Enter presses it again: nothing changes.
        {"edit mode, the covered button that has the focus", true, bitBtn2, f.BitBtn2->handle(), false},
    };
    for (const Case &item : cases) {
        INFO(doctest::String(item.name));
        toNormalMode();
        if (item.edit)
            click(f.BitBtn2->handle());
        const HWND focus[] = {f.Memo1->handle(), f.CheckBox1->handle(), f.BitBtn2->handle(), f.handle()};
        SetFocus(focus[item.focus]);
        const std::u16string before = memoText();
        SendMessageW(f.Memo1->handle(), EM_SETSEL, 4, 4);
        ClickRecorder recorder;
        pressKey(VK_RETURN);
        CHECK(recorder.clicks == (item.pressed ? std::vector<HWND>{item.pressed} : std::vector<HWND>{}));
        CHECK(memoText() == (item.lineBreak ? before.substr(0, 4) + u"\r\n" + before.substr(4) : before));
        CHECK(editMode() == (item.edit || item.pressed == f.BitBtn2->handle()));
    }

    // Leaving edit mode from the focused "Storno" gives the focus to the window; Tab goes on to
    // the memo.
    toNormalMode();
    click(f.BitBtn2->handle());
    SetFocus(f.Button2->handle());
    pressKey(VK_RETURN);
    CHECK_FALSE(editMode());
    CHECK(GetFocus() == f.handle());
    pressKey(VK_TAB);
    CHECK(GetFocus() == f.Memo1->handle());
}

TEST_CASE("the check box: a click or the space bar rewrites the setting file, a mark set from code does not")
{
    MainWindow &f = form();
    toNormalMode();
    click(f.CheckBox1->handle());
    CHECK(f.CheckBox1->checked());
    CHECK(readFile("Kavor_l.vyp") == "1\r\n");
    SetFocus(f.CheckBox1->handle());
    pressKey(VK_SPACE);
    CHECK_FALSE(f.CheckBox1->checked());
    CHECK(readFile("Kavor_l.vyp") == "0\r\n");

    // The form sets the mark and runs the handler itself: the window reports no change of it.
    writeFile("Kavor_l.vyp", "untouched");
    f.CheckBox1->setChecked(true);
    pump();
    CHECK(readFile("Kavor_l.vyp") == "untouched");
    f.CheckBox1->setChecked(false);
    // A click never starts the timer.
    CHECK_FALSE(f.Timer1->scheduled());
}

TEST_CASE("a start arms the auto-close only when the setting file's 1 could be written back")
{
    MainWindow &f = form();
    struct Case
    {
        const char *name;
        bool noteMissing;
        const char *setting;
        bool settingReadOnly;
        std::vector<std::wstring> boxes;
        bool ticked;
        bool timer;
        const char *settingAfter;
    };
    const Case cases[] = {
        {"1 in a read-only file: ticked, the timer off",
         false,
         "1\r\n",
         true,
         {L"File access denied."},
         true,
         false,
         "1\r\n"},
        {"0: nothing", false, "0", false, {}, false, false, "0"},
        {"not a number", false, "1.0\r\n", false, {L"Invalid numeric input."}, false, false, "1.0\r\n"},
        {"no note: the setting file is not read",
         true,
         "1\r\n",
         false,
         {L"Cannot open file kavor_l.dat."},
         false,
         false,
         "1\r\n"},
        // Last: the form has no way to stop a timer it started, and one that runs keeps running.
        {"1: ticked, written back, the timer runs", false, "+1 more\r\n", false, {}, true, true, "1\r\n"},
    };
    for (const Case &item : cases) {
        INFO(doctest::String(item.name));
        toNormalMode();
        f.CheckBox1->setChecked(false);
        writeFile("Kavor_l.vyp", item.setting);
        setReadOnly(L"Kavor_l.vyp", item.settingReadOnly);
        if (item.noteMissing)
            DeleteFileW(L"kavor_l.dat");
        CHECK(errorBoxes([&] { Form1->create(); }) == item.boxes);
        CHECK(f.CheckBox1->checked() == item.ticked);
        CHECK(f.Timer1->scheduled() == item.timer);
        // Its tick would end the test program.
        f.Timer1->stop();
        setReadOnly(L"Kavor_l.vyp", false);
        CHECK(readFile("Kavor_l.vyp") == item.settingAfter);
        CHECK_FALSE(editMode());
    }
    f.CheckBox1->setChecked(false);
}

TEST_CASE("the timer: one event for each time it is scheduled, after its delay")
{
    const HWND owner = CreateWindowExW(0, L"STATIC", L"timer", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    Timer timer(owner, 77);
    const auto events = [&](std::chrono::milliseconds during) {
        int count = 0;
        const auto until = std::chrono::steady_clock::now() + during;
        while (std::chrono::steady_clock::now() < until) {
            MSG message;
            while (PeekMessageW(&message, owner, WM_TIMER, WM_TIMER, PM_REMOVE))
                count += timer.takeEvent(message.wParam) ? 1 : 0;
            Sleep(5);
        }
        return count;
    };
    REQUIRE(timer.schedule(std::chrono::milliseconds(500)));
    CHECK(timer.scheduled());
    CHECK(events(std::chrono::milliseconds(100)) == 0);
    // One, not one every 500 ms.
    CHECK(events(std::chrono::milliseconds(1500)) == 1);
    CHECK_FALSE(timer.scheduled());
    // A second schedule replaces the first.
    REQUIRE(timer.schedule(std::chrono::seconds(60)));
    REQUIRE(timer.schedule(std::chrono::milliseconds(50)));
    CHECK(events(std::chrono::milliseconds(1000)) == 1);
    DestroyWindow(owner);
}

namespace {

// A control's face as it paints it now, pixel by pixel.
struct Face
{
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;

    COLORREF at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }

    // The smallest rectangle that holds every pixel of this colour, 6 px or more inside the edge
    // (where frames, the edge and the focus rectangle are drawn).
    RECT inkOf(COLORREF colour) const
    {
        RECT box{width, height, -1, -1};
        for (int y = 6; y < height - 6; ++y) {
            for (int x = 6; x < width - 6; ++x) {
                if (at(x, y) == colour)
                    box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x),
                           std::max<LONG>(box.bottom, y)};
            }
        }
        return box;
    }
};

Face faceOf(HWND control)
{
    RECT client{};
    GetClientRect(control, &client);
    Face face{client.right, client.bottom, {}};
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, face.width, face.height);
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    for (int y = 0; y < face.height; ++y) {
        for (int x = 0; x < face.width; ++x)
            face.pixels.push_back(GetPixel(dc, x, y));
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return face;
}

bool framedDark(HWND button)
{
    const Face face = faceOf(button);
    return face.at(face.width / 2, 0) == GetSysColor(COLOR_WINDOWFRAME);
}

} // namespace

TEST_CASE("the glyph buttons: the active one framed dark, glyph and caption a pixel down and right while held")
{
    MainWindow &f = form();
    toNormalMode();
    // With the focus in the memo the default button is the active one; a focused button takes
    // its place; edit mode has no default button.
    SetFocus(f.Memo1->handle());
    CHECK(framedDark(f.BitBtn1->handle()));
    CHECK_FALSE(framedDark(f.BitBtn2->handle()));
    SetFocus(f.BitBtn2->handle());
    pump();
    CHECK_FALSE(framedDark(f.BitBtn1->handle()));
    CHECK(framedDark(f.BitBtn2->handle()));
    click(f.BitBtn2->handle());
    SetFocus(f.Memo1->handle());
    pump();
    CHECK_FALSE(framedDark(f.BitBtn1->handle()));
    toNormalMode();

    SetFocus(f.Memo1->handle());
    const COLORREF caption = GetSysColor(COLOR_BTNTEXT);
    const RECT released = faceOf(f.BitBtn2->handle()).inkOf(caption);
    SendMessageW(f.BitBtn2->handle(), BM_SETSTATE, TRUE, 0);
    const RECT held = faceOf(f.BitBtn2->handle()).inkOf(caption);
    SendMessageW(f.BitBtn2->handle(), BM_SETSTATE, FALSE, 0);
    REQUIRE(released.right > released.left);
    CHECK(held.left == released.left + 1);
    CHECK(held.top == released.top + 1);
    CHECK(held.right == released.right + 1);
    CHECK(held.bottom == released.bottom + 1);
    // Glyph and caption stand as one block in the middle of the face.
    const Face face = faceOf(f.BitBtn2->handle());
    CHECK(std::abs((released.left + released.right) - face.width) <= 24);
    CHECK(std::abs((released.top + released.bottom) - face.height) <= 4);
}

TEST_CASE("the buttons and the check box have hints, shown after 500 ms for 2500 ms")
{
    MainWindow &f = form();
    // The tooltip comes with the pointer: a control asks its window for the cursor first.
    SendMessageW(f.BitBtn1->handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(f.BitBtn1->handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    HWND tooltip = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t className[32] = {};
            GetClassNameW(window, className, 32);
            if (std::wstring(className) == TOOLTIPS_CLASSW && GetWindow(window, GW_OWNER) == theWindow->handle())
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
        {"BitBtn1", f.BitBtn1->handle(), texts::okHint},
        {"BitBtn2", f.BitBtn2->handle(), texts::editHint},
        {"BitBtn3", f.BitBtn3->handle(), texts::aboutHint},
        {"Button1", f.Button1->handle(), texts::saveHint},
        {"Button2", f.Button2->handle(), texts::cancelHint},
        {"CheckBox1", f.CheckBox1->handle(), texts::autoCloseHint},
        {"Memo1", f.Memo1->handle(), {}},
        {"the window", f.handle(), {}},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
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
            CHECK(std::wstring(text) ==
                  std::wstring(reinterpret_cast<const wchar_t *>(row.hint.data()), row.hint.size()));
        }
    }
}

TEST_CASE("the program lets a log-off or shut-down go ahead")
{
    CHECK(SendMessageW(form().handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == TRUE);
    CHECK(SendMessageW(Application::handle(), WM_QUERYENDSESSION, 0, 0) == TRUE);
}
