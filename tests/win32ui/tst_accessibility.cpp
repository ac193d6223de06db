// SPDX-License-Identifier: MIT
// What a screen reader learns of the real main window, asked in the program's own process through
// the system's accessible objects (wine answers no other process): every control's name, and the
// memo's read-only state with the event that tells of its change.
#include "core/texts.h"
#include "ui/win32/application.h"
#include "ui/win32/mainwindow.h"

#include <doctest.h>

#include <windows.h>

#include <oleacc.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The main window, built in a scratch folder that holds a note.
MainWindow &form()
{
    static MainWindow *built = [] {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        const std::wstring scratch =
            std::wstring(folder) + L"kavorin-accessibility-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(scratch.c_str(), nullptr);
        SetCurrentDirectoryW(scratch.c_str());
        std::ofstream("kavor_l.dat", std::ios::binary) << "Ahoj";
        std::ofstream("Kavor_l.vyp", std::ios::binary) << "0\r\n";
        CoInitialize(nullptr);
        Application::initialize(GetModuleHandleW(nullptr));
        auto *window = new MainWindow;
        ShowWindow(window->handle(), SW_SHOWNORMAL);
        pump();
        return window;
    }();
    return *built;
}

struct Accessible
{
    explicit Accessible(HWND window)
    {
        const HRESULT result =
            AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void **>(&object));
        CAPTURE(result);
        REQUIRE(SUCCEEDED(result));
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
    }
    ~Accessible() { object->Release(); }

    std::u16string name() const
    {
        BSTR name = nullptr;
        if (object->get_accName(self, &name) != S_OK)
            return u"(none)";
        std::u16string result(reinterpret_cast<const char16_t *>(name), SysStringLen(name));
        SysFreeString(name);
        return result;
    }
    long state() const
    {
        VARIANT state;
        VariantInit(&state);
        REQUIRE(object->get_accState(self, &state) == S_OK);
        return state.lVal;
    }

    IAccessible *object = nullptr;
    VARIANT self;
};

// The state changes told to screen readers, window by window.
std::vector<HWND> stateChanges;

void CALLBACK noteStateChange(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (event == EVENT_OBJECT_STATECHANGE && object == OBJID_CLIENT && child == CHILDID_SELF)
        stateChanges.push_back(window);
}

} // namespace

TEST_CASE("every control has a name for a screen reader")
{
    MainWindow &f = form();
    struct Row
    {
        const char *control;
        HWND window;
        std::u16string_view name;
    };
    const Row rows[] = {
        {"Memo1", f.Memo1->handle(), u"Text připomínky"},
        {"BitBtn1", f.BitBtn1->handle(), texts::okCaption},
        {"BitBtn2", f.BitBtn2->handle(), texts::editCaption},
        {"BitBtn3", f.BitBtn3->handle(), texts::aboutCaption},
        {"Button1", f.Button1->handle(), texts::saveCaption},
        {"Button2", f.Button2->handle(), texts::cancelCaption},
        {"CheckBox1", f.CheckBox1->handle(), texts::autoCloseCaption},
    };
    for (const Row &row : rows) {
        CAPTURE(row.control);
        CHECK(Accessible(row.window).name() == row.name);
    }
}

TEST_CASE("edit mode is told to screen readers as the memo's read-only state")
{
    MainWindow &f = form();
    const HWND memo = f.Memo1->handle();
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_STATECHANGE, nullptr,
                                               noteStateChange, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    REQUIRE(hook);
    const auto changesOfMemo = [&] {
        pump();
        std::size_t count = 0;
        for (const HWND window : stateChanges)
            count += window == memo;
        stateChanges.clear();
        return count;
    };
    changesOfMemo();
    CHECK(bool(Accessible(memo).state() & STATE_SYSTEM_READONLY));

    struct Step
    {
        const char *name;
        HWND button;
        bool readOnly;
        std::size_t changes;
    };
    const Step steps[] = {
        {"Změnit text", f.BitBtn2->handle(), false, 1},
        {"Změnit text again changes nothing", f.BitBtn2->handle(), false, 0},
        {"Storno", f.Button2->handle(), true, 1},
    };
    for (const Step &step : steps) {
        CAPTURE(step.name);
        SendMessageW(step.button, BM_CLICK, 0, 0);
        CHECK(changesOfMemo() == step.changes);
        CHECK(bool(Accessible(memo).state() & STATE_SYSTEM_READONLY) == step.readOnly);
    }
    UnhookWinEvent(hook);
}
