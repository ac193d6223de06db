// SPDX-License-Identifier: MIT
#pragma once

#include "core/texts.h"

#include <array>
#include <chrono>
#include <string_view>

// The main window's layout, in one table for both front ends: every component's name, kind,
// rectangle, font, colours, text, tab order, hint and visibility at start, in pixels of a 96-dpi
// screen whose window font measures 13 px for "0". A front end builds its window from this
// table and nothing else; the font-height rescaling below is the one rule for other densities.
namespace layout {

// The components in the order they are created: among windowed controls a later one lies above
// an earlier one where they overlap ("Storno" over "Uložit text" in their shared row).
enum class Component { Label1, Image1, Label2, Memo1, BitBtn1, BitBtn2, BitBtn3, Button1, Button2, CheckBox1, Timer1 };
inline constexpr std::size_t componentCount = 11;

enum class Kind { Label, Picture, Memo, GlyphButton, Button, CheckBox, Timer };

// The faces the layout names; each front end maps them to one it has.
enum class Face { WindowFont, MsSansSerif, Arial };

enum class Alignment { Left, Centre };

// The pictures of the three bitmap buttons; each front end has them compiled in.
enum class Glyph { None, Ok, Edit, About };

// A colour: the system's own button face or window text, or a fixed one.
struct Colour
{
    enum class Role { Fixed, ButtonFace, WindowText };
    Role role = Role::Fixed;
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;

    friend constexpr bool operator==(const Colour &, const Colour &) = default;
};
inline constexpr Colour buttonFace{Colour::Role::ButtonFace};
inline constexpr Colour windowText{Colour::Role::WindowText};
inline constexpr Colour blue{Colour::Role::Fixed, 0, 0, 255};
inline constexpr Colour red{Colour::Role::Fixed, 255, 0, 0};
inline constexpr Colour yellow{Colour::Role::Fixed, 255, 255, 0};
inline constexpr Colour black{Colour::Role::Fixed, 0, 0, 0};

// Left and top edges and the size; right and bottom are exclusive.
struct Rect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    constexpr int right() const { return left + width; }
    constexpr int bottom() const { return top + height; }
    friend constexpr bool operator==(const Rect &, const Rect &) = default;
};

// A character height in pixels; Face::WindowFont is no font of the component's own. The Central European character set
// matters only where a toolkit draws 8-bit text.
struct Font
{
    Face face = Face::WindowFont;
    int height = 11;
    bool bold = false;
    bool centralEuropean = false;

    friend constexpr bool operator==(const Font &, const Font &) = default;
};

inline constexpr int noTabStop = -1;

struct Entry
{
    Component component{};
    std::string_view name{};
    Kind kind{};
    Rect bounds{}; // a label's: the size of its text in its font, as it sizes itself
    int tabOrder = noTabStop;
    bool visibleAtStart = true;
    std::u16string_view text{};
    Font font{};
    Colour textColour = windowText;
    Colour background = buttonFace; // labels fill it before drawing their text
    Alignment alignment = Alignment::Left;
    std::u16string_view hint{}; // empty: the component shows no hint
    Glyph glyph = Glyph::None;
    bool isDefault = false; // the window's default button in normal mode
    // What a screen reader says of a component that has no caption of its own.
    std::u16string_view accessibleName{};
    std::u16string_view accessibleDescription{};
};

inline constexpr Font windowFont{Face::MsSansSerif, 11, false, false};

inline constexpr std::array<Entry, componentCount> components{{
    {.component = Component::Label1,
     .name = "Label1",
     .kind = Kind::Label,
     .bounds = {240, 6, 162, 37},
     .text = texts::heading,
     .font = {Face::Arial, 32, true, true},
     .textColour = blue,
     .alignment = Alignment::Centre},
    {.component = Component::Image1,
     .name = "Image1",
     .kind = Kind::Picture,
     .bounds = {12, 244, 237, 201},
     .accessibleName = texts::pictureName,
     .accessibleDescription = texts::pictureDescription},
    {.component = Component::Label2,
     .name = "Label2",
     .kind = Kind::Label,
     .bounds = {64, 16, 153, 16},
     .visibleAtStart = false,
     .text = texts::editBanner,
     .font = {Face::MsSansSerif, 13, true, false},
     .textColour = yellow,
     .background = black},
    {.component = Component::Memo1,
     .name = "Memo1",
     .kind = Kind::Memo,
     .bounds = {18, 60, 601, 157},
     .tabOrder = 0,
     .text = texts::memoPlaceholder,
     .font = {Face::MsSansSerif, 16, false, true},
     .textColour = red,
     .alignment = Alignment::Centre,
     .accessibleName = texts::memoName},
    {.component = Component::BitBtn1,
     .name = "BitBtn1",
     .kind = Kind::GlyphButton,
     .bounds = {258, 222, 361, 97},
     .tabOrder = 1,
     .text = texts::okCaption,
     .font = {Face::Arial, 32, true, true},
     .alignment = Alignment::Centre,
     .hint = texts::okHint,
     .glyph = Glyph::Ok,
     .isDefault = true},
    {.component = Component::BitBtn2,
     .name = "BitBtn2",
     .kind = Kind::GlyphButton,
     .bounds = {258, 330, 361, 49},
     .tabOrder = 2,
     .text = texts::editCaption,
     .font = {Face::Arial, 19, false, true},
     .alignment = Alignment::Centre,
     .hint = texts::editHint,
     .glyph = Glyph::Edit},
    {.component = Component::BitBtn3,
     .name = "BitBtn3",
     .kind = Kind::GlyphButton,
     .bounds = {258, 390, 361, 49},
     .tabOrder = 3,
     .text = texts::aboutCaption,
     .font = {Face::Arial, 19, false, true},
     .alignment = Alignment::Centre,
     .hint = texts::aboutHint,
     .glyph = Glyph::About},
    {.component = Component::Button1,
     .name = "Button1",
     .kind = Kind::Button,
     .bounds = {258, 221, 361, 156},
     .tabOrder = 4,
     .visibleAtStart = false,
     .text = texts::saveCaption,
     .font = {Face::Arial, 24, true, true},
     .alignment = Alignment::Centre,
     .hint = texts::saveHint},
    {.component = Component::Button2,
     .name = "Button2",
     .kind = Kind::Button,
     .bounds = {258, 376, 361, 63},
     .tabOrder = 5,
     .visibleAtStart = false,
     .text = texts::cancelCaption,
     .font = {Face::Arial, 16, true, true},
     .alignment = Alignment::Centre,
     .hint = texts::cancelHint},
    {.component = Component::CheckBox1,
     .name = "CheckBox1",
     .kind = Kind::CheckBox,
     .bounds = {20, 224, 229, 17},
     .tabOrder = 6,
     .text = texts::autoCloseCaption,
     .hint = texts::autoCloseHint},
    {.component = Component::Timer1, .name = "Timer1", .kind = Kind::Timer, .visibleAtStart = false},
}};

// of - the table's entry of a component.
constexpr const Entry &of(Component component)
{
    return components[static_cast<std::size_t>(component)];
}

// tabSequence - the components that take the focus by keyboard, in the order Tab visits them:
// each entry's tabOrder is its place in it.
inline constexpr std::size_t tabStopCount = [] {
    std::size_t count = 0;
    for (const Entry &entry : components)
        count += entry.tabOrder != noTabStop;
    return count;
}();
inline constexpr std::array<Component, tabStopCount> tabSequence = [] {
    std::array<Component, tabStopCount> sequence{};
    for (const Entry &entry : components) {
        if (entry.tabOrder != noTabStop)
            sequence.at(static_cast<std::size_t>(entry.tabOrder)) = entry.component;
    }
    return sequence;
}();

// coveredInEditMode - whether a control lies wholly under "Uložit text" and "Storno", which stand
// one above the other with no gap: the three bitmap buttons do.
constexpr bool coveredInEditMode(Component component)
{
    const Rect &upper = of(Component::Button1).bounds;
    const Rect &lower = of(Component::Button2).bounds;
    const Rect &covered = of(component).bounds;
    const bool stacked = upper.left == lower.left && upper.width == lower.width && lower.top <= upper.bottom();
    return stacked && of(component).tabOrder != noTabStop && component != Component::Button1 &&
           component != Component::Button2 && covered.left >= upper.left && covered.right() <= upper.right() &&
           covered.top >= upper.top && covered.bottom() <= lower.bottom();
}

// The window itself.
inline constexpr std::string_view windowName = "Form1";
inline constexpr int clientWidth = 632;
inline constexpr int clientHeight = 450;
inline constexpr std::chrono::milliseconds timerInterval{10000};

// A bitmap button's glyph (one of its two 16 x 16 images), and the gap between it and the caption.
inline constexpr int glyphSize = 16;
inline constexpr int glyphSpacing = 4;

// The design density, and the height of "0" in the window font there.
inline constexpr int designDpi = 96;
inline constexpr int designZeroHeight = 13;

// The font-height rescaling: on a screen of another density the window font's height becomes
// windowFontHeight(dpi); when "0" then measures other than 13 px in it, every position, size,
// own font and the client area are multiplied by that height over 13. Rounded to the nearest
// pixel, halves away from zero, as the system's MulDiv does.
constexpr int mulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

constexpr int windowFontHeight(int dpi)
{
    return mulDiv(windowFont.height, dpi, designDpi);
}

class Scale
{
public:
    // zeroHeight - the height of "0" measured in the window font at windowFontHeight(dpi).
    constexpr explicit Scale(int zeroHeight = designZeroHeight)
        : m_zeroHeight(zeroHeight > 0 ? zeroHeight : designZeroHeight)
    {
    }

    constexpr bool changesAnything() const { return m_zeroHeight != designZeroHeight; }
    constexpr int operator()(int designPixels) const { return mulDiv(designPixels, m_zeroHeight, designZeroHeight); }

    // A rectangle by its edges, so that controls that meet or cover each other at 96 dpi still
    // do: "Uložit text" and "Storno" keep covering every pixel of the three bitmap buttons.
    constexpr Rect operator()(const Rect &design) const
    {
        const int left = (*this)(design.left);
        const int top = (*this)(design.top);
        return {left, top, (*this)(design.right()) - left, (*this)(design.bottom()) - top};
    }

    constexpr Font operator()(Font design) const
    {
        design.height = (*this)(design.height);
        return design;
    }

private:
    int m_zeroHeight;
};

} // namespace layout
