// SPDX-License-Identifier: MIT
#include "core/layout.h"

#include "support.h"

#include <algorithm>
#include <iterator>
#include <set>

using layout::Component;

// Pins down the layout table and the rules drawn from it: lookup, tab order, covering in edit
// mode, font height and rescaling. The first case matters to the rest, which reach components
// through layout::of and so rely on the table following the enumeration. The last one scales real
// bounds from the table, so moving a component there can fail it.
TEST_CASE("layout: the table holds each component once, in the order of the enumeration")
{
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < layout::components.size(); ++i) {
        const layout::Entry &entry = layout::components[i];
        CAPTURE(entry.name);
        CHECK(static_cast<std::size_t>(entry.component) == i);
        // Comparing addresses shows that the lookup returns the table's own entry, not an equal
        // one elsewhere.
        CHECK(&layout::of(entry.component) == &entry);
        // insert reports false in second when the name is already there, which catches duplicates.
        CHECK(names.insert(entry.name).second);
    }
}

TEST_CASE("layout: the tab order runs from the memo through the buttons to the check box")
{
    const Component order[] = {Component::Memo1,   Component::BitBtn1, Component::BitBtn2,  Component::BitBtn3,
                               Component::Button1, Component::Button2, Component::CheckBox1};
    int expected = 0;
    for (const Component component : order) {
        CAPTURE(layout::of(component).name);
        CHECK(layout::of(component).tabOrder == expected++);
    }
    for (const Component untabbed : {Component::Label1, Component::Image1, Component::Label2, Component::Timer1})
        CHECK(layout::of(untabbed).tabOrder == layout::noTabStop);
    // With both ends given, std::equal also compares lengths, so a missing or extra stop fails
    // too.
    CHECK(std::equal(std::begin(order), std::end(order), layout::tabSequence.begin(), layout::tabSequence.end()));
}

TEST_CASE("layout: edit mode covers the three bitmap buttons and nothing else")
{
    for (const layout::Entry &entry : layout::components) {
        CAPTURE(entry.name);
        // The kind in the table is the yardstick: an added GlyphButton must be covered as well,
        // and any other kind must not be.
        const bool bitmapButton = entry.kind == layout::Kind::GlyphButton;
        CHECK(layout::coveredInEditMode(entry.component) == bitmapButton);
    }
}

TEST_CASE("layout: the window font follows the density")
{
    struct Row
    {
        int dpi;
        int height;
    };
    // The rows agree with 11 * dpi / 96 rounded to the nearest, halves up: 120 gives 13.75, so 14,
    // and 144 gives 16.5, so 17.
    for (const Row row : {Row{96, 11}, Row{120, 14}, Row{144, 17}, Row{192, 22}, Row{72, 8}}) {
        CAPTURE(row.dpi);
        CHECK(layout::windowFontHeight(row.dpi) == row.height);
    }
}

TEST_CASE("layout: rescaling by the height of \"0\"")
{
    // 13 is the height the table's bounds are drawn for, so this scale must leave them untouched.
    const layout::Scale same(13);
    CHECK(!same.changesAnything());
    CHECK(same(layout::of(Component::BitBtn1).bounds) == layout::of(Component::BitBtn1).bounds);
    CHECK(!layout::Scale(0).changesAnything()); // nothing measured: nothing rescaled

    // At 120 dpi "0" measures 16 px: everything grows by 16/13, rounded as MulDiv rounds.
    const layout::Scale larger(16);
    CHECK(larger.changesAnything());
    // 632 * 16 / 13 is 777.8, hence 778. The font below goes from 32 to 39 (39.4) and keeps its
    // face and both flags.
    CHECK(larger(632) == 778);
    CHECK(larger(450) == 554);
    CHECK(larger(13) == 16);
    CHECK(larger(layout::Font{layout::Face::Arial, 32, true, true}) ==
          layout::Font{layout::Face::Arial, 39, true, true});
    CHECK(layout::Scale(12)(6) == 6);   // 5.54 rounds up
    CHECK(layout::Scale(12)(-6) == -6); // and away from zero below it

    // The covering buttons still cover every pixel of the three bitmap buttons, at any scale.
    for (int zero = 8; zero <= 40; ++zero) {
        CAPTURE(zero);
        const layout::Scale scale(zero);
        const layout::Rect upper = scale(layout::of(Component::Button1).bounds);
        const layout::Rect lower = scale(layout::of(Component::Button2).bounds);
        // Button1 and Button2 must meet or overlap; a gap between them would let a strip of the
        // bitmap buttons show through.
        CHECK(lower.top <= upper.bottom());
        for (const Component covered : {Component::BitBtn1, Component::BitBtn2, Component::BitBtn3}) {
            const layout::Rect button = scale(layout::of(covered).bounds);
            CHECK(button.left >= upper.left);
            CHECK(button.right() <= upper.right());
            CHECK(button.top >= upper.top);
            CHECK(button.bottom() <= lower.bottom());
        }
    }
}
