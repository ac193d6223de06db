// SPDX-License-Identifier: MIT
#pragma once

#include "core/gate.h"

#include <windows.h>

#include <string>
#include <string_view>

// The note's memo: the system's multi-line edit control, word-wrapped, without scroll bars, every
// line centred. Every way into its text (a load, typed characters, an input method, a paste, a
// replaced selection, a text set from outside) passes the gate: cut at the first NUL, Windows-1250
// characters only ("?" for the others), within the capacity. Deleting a line break is refused
// where it would join too long a line. Standard edit controls take no dropped text.
class Memo
{
public:
    // The capacity: the core's rule for the edit control's work, measured in wine.
    static constexpr gate::LayoutCapacity capacity = gate::editControl;

    // Creates the control as a child of parent at this place, read-only, with this text.
    Memo(HWND parent, int id, const RECT &place, HFONT font, std::u16string_view text);

    HWND handle() const { return m_window; }

    // load - shows a note's bytes (CR LF line breaks), up to their first NUL, in place of the
    // whole text, drawn once. Throws EInvalidOperation "Text exceeds memo capacity" beyond the
    // capacity, leaving the memo as it was.
    void load(std::string_view fileBytes);

    // fileBytes - the text as a save writes it: Windows-1250, CR LF line breaks.
    std::string fileBytes() const;
    // holdsFileBytes - whether fileBytes() would give exactly these bytes.
    bool holdsFileBytes(std::string_view fileBytes) const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const;

private:
    static LRESULT CALLBACK gateProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
    std::u16string text() const;
    // Puts what the gate lets through of incoming in place of the selection; false when nothing
    // of it is taken (the selection stays).
    bool replaceSelection(std::u16string_view incoming);
    // True when the gate takes all of this storable text in place of the selection.
    bool takesWhole(std::u16string_view storable) const;
    // False when removing these characters would take the text past the capacity (it joins two
    // lines into one too long to lay out).
    bool removalFits(std::size_t start, std::size_t end) const;
    // How much of incoming fits in place of the characters from start to end; -1 when not even
    // their removal fits.
    std::ptrdiff_t fitting(std::u16string_view incoming, std::size_t start, std::size_t end) const;
    // The characters a Backspace (backwards) or a Delete would remove with no selection.
    void removalRange(bool backwards, std::size_t &start, std::size_t &end) const;

    HWND m_window = nullptr;
    char16_t m_highSurrogate = 0;
};
