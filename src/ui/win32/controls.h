// SPDX-License-Identifier: MIT
#pragma once

#include "core/artwork.h"

#include <windows.h>

#include <chrono>
#include <string_view>

// The window's components on the Win32 API, each with what the handlers use of it.

// A text drawn on the window's own surface, opaque, sized to its text.
struct Label
{
    POINT topLeft;
    HFONT font;
    COLORREF textColour;
    COLORREF background;
    std::u16string_view text;
    bool visible;

    // bounds - where the label stands, sized to its text in its font.
    RECT bounds(HWND window) const;
    void draw(HDC dc) const;
};

// A picture drawn on the window's own surface, stretched to its place.
struct Image
{
    RECT place;
    const artwork::Drawing &picture;

    void draw(HDC dc) const;
};

// A system button of the window (push button, owner-drawn glyph button or check box).
class Button
{
public:
    // Creates the child control with this id, style and font; a second press of a double click is
    // a click too.
    Button(HWND parent, int id, DWORD style, const RECT &place, HFONT font, std::u16string_view caption, bool visible);

    HWND handle() const { return m_window; }
    int id() const { return m_id; }
    bool isVisible() const;
    // setVisible - shows or hides the control; a focused control that is hidden gives the focus to
    // the window itself.
    void setVisible(bool visible);

protected:
    HWND m_window;
    int m_id;
};

// A button drawn by the program: a 16 x 16 glyph, 4 px and the caption as one block centred on
// the raised face, moved one pixel right and down while held; a dark frame when it is the active
// button, a dotted focus rectangle while it has the focus.
class GlyphButton : public Button
{
public:
    GlyphButton(HWND parent, int id, const RECT &place, HFONT font, std::u16string_view caption,
                const artwork::Pixels &glyph);

    void draw(const DRAWITEMSTRUCT &item, bool active) const;

private:
    HFONT m_font;
    std::u16string_view m_caption;
    const artwork::Pixels &m_glyph;
};

// A check box whose state the user changes by a click or the space bar; the window hears each
// change as a click.
class CheckBox : public Button
{
public:
    CheckBox(HWND parent, int id, const RECT &place, HFONT font, std::u16string_view caption);

    bool checked() const;
    // setChecked - sets the mark only: no click follows.
    void setChecked(bool checked);
};

// The system's timer, asked for one event at a time.
class Timer
{
public:
    Timer(HWND owner, UINT_PTR id) : m_owner(owner), m_id(id) {}

    // schedule - asks for one WM_TIMER of this id to the owner after delay, in place of any asked
    // for before; false when the system refuses a timer.
    bool schedule(std::chrono::milliseconds delay);
    bool scheduled() const { return m_scheduled; }
    // takeEvent - for the owner's WM_TIMER: true when it is this timer's event, which then ends
    // the timer until it is scheduled again.
    bool takeEvent(WPARAM id);
    void stop();

private:
    HWND m_owner;
    UINT_PTR m_id;
    bool m_scheduled = false;
};

// The hints of a window's controls, in the system's tooltip: shown after 500 ms at rest (50 ms
// from one hint straight to the next), for 2500 ms.
class Hints
{
public:
    explicit Hints(HWND window);
    void add(HWND control, std::u16string_view hint);
    // hide - takes a hint on view away (a key was pressed).
    void hide();

private:
    HWND m_tooltip;
};
