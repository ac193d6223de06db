// SPDX-License-Identifier: MIT
#pragma once

#include "core/formview.h"
#include "core/layout.h"
#include "core/unit1.h"
#include "storage/formfiles.h"
#include "ui/win32/controls.h"
#include "ui/win32/memo.h"

#include <windows.h>

#include <array>
#include <memory>

// The program's one window on the Win32 API: the components of the layout table, rescaled once
// by the height of "0" in the window font, and the toolkit's side of the form. It decides
// nothing: every event goes to the core's TForm1, which calls back through FormView. Building it
// runs FormCreate, whose failure is shown before the window is first shown; the window stays
// hidden until the application's event loop shows it.
class MainWindow : private FormView
{
public:
    MainWindow();
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    HWND handle() const { return m_window; }

    // keyboardRule - the window's keys, decided before a message is dispatched: Tab and Shift+Tab
    // move through the tab order, the arrow keys too on a button or the check box, over the
    // controls that are shown and in the keyboard's reach; Enter presses the focused button, else
    // the default button, unless the memo has the focus. True when it took the message.
    bool keyboardRule(MSG &message);

    // The components, named as the layout names them.
    std::unique_ptr<Memo> Memo1;
    std::unique_ptr<Label> Label1;
    std::unique_ptr<Image> Image1;
    std::unique_ptr<GlyphButton> BitBtn1;
    std::unique_ptr<GlyphButton> BitBtn2;
    std::unique_ptr<GlyphButton> BitBtn3;
    std::unique_ptr<Button> Button1;
    std::unique_ptr<Button> Button2;
    std::unique_ptr<CheckBox> CheckBox1;
    std::unique_ptr<Timer> Timer1;
    std::unique_ptr<Label> Label2;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createComponents();
    // makeHints - the tooltip with the controls' hints.
    void makeHints();
    bool hasHint(HWND window) const;
    HFONT fontOf(const layout::Font &font);
    // The windowed control of a component, else nothing.
    HWND control(layout::Component component) const;
    void paint();
    // The focused button, else the default button, if there is one.
    HWND activeButton() const;
    void frameActiveButton();
    void moveFocus(bool forwards);
    bool takesFocus(layout::Component component) const;

    std::size_t memoCapacity() const override;
    std::string memoFileBytes() const override;
    bool memoHoldsFileBytes(std::string_view bytes) const override;
    void setMemoFileBytes(std::string bytes) override;
    void setMemoReadOnly(bool readOnly) override;
    void setVisible(layout::Component control, bool visible) override;
    void setKeyboardReach(layout::Component control, bool reachable) override;
    void setDefaultButton(layout::Component button, bool isDefault) override;
    bool isChecked() const override;
    void setChecked(bool ticked) override;
    bool scheduleTimer(std::chrono::milliseconds delay) override;
    void showErrorBox(std::string_view text) override;
    void showAbout(std::u16string_view text) override;
    [[noreturn]] void immediateExit() override;

    HWND m_window = nullptr;
    layout::Scale m_scale;
    HFONT m_windowFont = nullptr;
    HFONT m_windowTextFont = nullptr;
    bool m_built = false;
    std::unique_ptr<Hints> m_hints;
    HWND m_focusWhenInactive = nullptr;
    bool m_activated = false;
    HWND m_framedButton = nullptr;
    HWND m_defaultButton = nullptr;
    std::array<bool, layout::componentCount> m_reachable{};
    WorkingFolderFiles m_files;
    TForm1 m_form{*this, m_files};
};
