// SPDX-License-Identifier: MIT
#pragma once

#include "storage/notefile.h"
#include "ui/win32/controls.h"
#include "ui/win32/memo.h"

#include <windows.h>

#include <memory>

// The main window and its handlers, on the Win32 API. Building it lays out every component
// (hidden ones included), applies the font-height rescaling and runs FormCreate, whose failure
// is shown in the error box before the window is first shown; the window stays hidden until the
// application's event loop shows it.
class TForm1
{
public:
    TForm1();
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    HWND handle() const { return m_window; }

    // keyboardRule - the window's keys, decided before a message is dispatched: Tab and Shift+Tab
    // move through the tab order, the arrow keys too on a button or the check box, and Enter
    // presses the active button unless the memo has the focus. True when it took the message.
    bool keyboardRule(MSG &message);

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

    void BitBtn1Click(void *sender);
    void FormCreate(void *sender);
    void BitBtn2Click(void *sender);
    void Button1Click(void *sender);
    void BitBtn3Click(void *sender);
    void Button2Click(void *sender);
    void Timer1Timer(void *sender);
    void CheckBox1Click(void *sender);

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createComponents();
    void paint();
    void showEditMode(bool edit);
    void loadNote();
    // The focused button, else the default button " OK", which edit mode keeps out of reach.
    HWND activeButton() const;
    void frameActiveButton();
    void moveFocus(bool forwards);
    bool takesFocus(HWND control) const;

    HWND m_window = nullptr;
    // Layout pixels times m_scale / 13, the height of "0" in the window font.
    int m_scale = 13;
    HFONT m_windowFont = nullptr;
    HFONT m_windowTextFont = nullptr;
    std::unique_ptr<Hints> m_hints;
    HWND m_focusWhenInactive = nullptr;
    bool m_activated = false;
    HWND m_framedButton = nullptr;
    NoteFile m_noteFile;
};

// The one main window, set as its construction begins.
extern TForm1 *Form1;
