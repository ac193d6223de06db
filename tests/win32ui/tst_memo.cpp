// SPDX-License-Identifier: MIT
// The memo's gate on the real edit control: every way in keeps the text storable and within the
// capacity, and what it holds is what a save writes.
#include "core/errors.h"
#include "ui/win32/memo.h"
#include "win32ui/showtext.h"

#include <doctest.h>

#include <windows.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace {

// A memo in a window of its own, editable, as edit mode leaves it.
struct MemoFixture
{
    // The parent is created without WS_VISIBLE and stays hidden. The tests drive the control by
    // messages, so most of them need nothing on screen.
    MemoFixture()
    {
        parent = CreateWindowExW(0, L"STATIC", L"test", WS_OVERLAPPEDWINDOW, 0, 0, 700, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, EASTEUROPE_CHARSET, 0, 0, 0, 0, L"MS Sans Serif");
        memo = std::make_unique<Memo>(parent, 100, RECT{18, 60, 619, 217}, font, u"Memo1\r\n");
        memo->setReadOnly(false);
    }
    // The order matters: the memo goes while its parent still exists, since DestroyWindow takes
    // child windows with it, and the font goes after the windows that may draw with it.
    ~MemoFixture()
    {
        memo.reset();
        DestroyWindow(parent);
        DeleteObject(font);
    }

    // Reads the control through Win32 rather than through Memo, so a check sees what the edit
    // control really holds. The buffer has one unit more for the terminator, and the count
    // GetWindowTextW returns, which leaves it out, trims the result.
    std::u16string text() const
    {
        std::u16string result(GetWindowTextLengthW(memo->handle()) + 1, u'\0');
        result.resize(GetWindowTextW(memo->handle(), reinterpret_cast<wchar_t *>(result.data()), int(result.size())));
        return result;
    }
    // Narrows each UTF-16 unit to one byte, so it is right for ASCII only; a test with Czech bytes
    // calls load itself. An exception from load passes through to the caller.
    void setText(std::u16string_view text) { memo->load(std::string(text.begin(), text.end())); }
    // Positions count CR and LF as one character each; equal start and end set the caret.
    void select(std::size_t start, std::size_t end) { SendMessageW(memo->handle(), EM_SETSEL, start, end); }
    void replace(std::u16string_view incoming)
    {
        // A view need not end in a NUL, and EM_REPLACESEL carries a pointer without a length. The
        // copy supplies the terminator, and a NUL inside the text ends it early for the receiver.
        const std::u16string copy(incoming);
        SendMessageW(memo->handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(copy.c_str()));
    }
    void type(char16_t character) { SendMessageW(memo->handle(), WM_CHAR, character, 1); }
    // A key pressed with these modifiers held, translated into characters as the event loop does.
    void press(WORD virtualKey, std::initializer_list<BYTE> held)
    {
        BYTE keys[256] = {};
        for (const BYTE modifier : held)
            keys[modifier] = 0x80;
        // The high bit, 0x80, marks a key as down. TranslateMessage reads this thread's key state,
        // so it must be set first for Ctrl+V to become a control character rather than a letter.
        SetKeyboardState(keys);
        const UINT scanCode = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
        const bool extended = virtualKey == VK_INSERT || virtualKey == VK_DELETE;
        // The packed value holds a repeat count of 1, the scan code from bit 16 and, in bit 24,
        // the extended flag that tells the separate Insert and Delete keys from those on the
        // number pad.
        MSG message{
            memo->handle(), WM_KEYDOWN, virtualKey, LPARAM(1 | scanCode << 16 | (extended ? 1 << 24 : 0)), 0, {}};
        TranslateMessage(&message);
        DispatchMessageW(&message);
        // TranslateMessage only posts the WM_CHAR. Without this loop it would stay in the queue
        // and the text would be checked too early.
        while (PeekMessageW(&message, memo->handle(), WM_CHAR, WM_CHAR, PM_REMOVE))
            DispatchMessageW(&message);
        // Releases the modifiers, or later keys in this thread would still be seen as held with
        // them.
        std::fill(std::begin(keys), std::end(keys), BYTE(0));
        SetKeyboardState(keys);
    }
    // Sends no WM_CHAR, so it suits keys such as Delete that act on the key message alone. The top
    // two bits of the key-up value say that the key was down and is now released.
    void key(WORD virtualKey)
    {
        SendMessageW(memo->handle(), WM_KEYDOWN, virtualKey, 1);
        SendMessageW(memo->handle(), WM_KEYUP, virtualKey, 0xc0000001);
    }

    HWND parent = nullptr;
    HFONT font = nullptr;
    std::unique_ptr<Memo> memo;
};

// ASCII text of a given shape: lines of `length` characters, `count` of them, CR LF between.
std::u16string lines(std::size_t count, std::size_t length, char16_t letter = u'a')
{
    // There is no break after the last line: lines(3, 1) is "a\r\na\r\na", 7 characters, and a
    // count of 0 gives an empty text.
    std::u16string result;
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            result += u"\r\n";
        result.append(length, letter);
    }
    return result;
}

constexpr auto capacity = Memo::capacity;

// Puts this text on the clipboard as the system's Unicode text, every unit of it, NULs included.
void setClipboard(HWND owner, std::u16string_view text)
{
    REQUIRE(OpenClipboard(owner));
    EmptyClipboard();
    // The clipboard takes movable memory only. Once SetClipboardData succeeds the system owns the
    // block, which is why it is not freed here.
    const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    REQUIRE(data);
    auto *units = static_cast<char16_t *>(GlobalLock(data));
    std::copy(text.begin(), text.end(), units);
    units[text.size()] = 0;
    GlobalUnlock(data);
    REQUIRE(SetClipboardData(CF_UNICODETEXT, data));
    CloseClipboard();
}

bool fits(std::u16string_view text)
{
    return gate::within(text, capacity);
}

// The longest line of one letter the capacity takes: one word, which the control cuts into rows.
std::size_t longestLine()
{
    // Static, so the search runs once and every test shares its result.
    static const std::size_t longest = [] {
        // A binary search that keeps low at a length that fits and high at one that does not,
        // until they are neighbours. From 1 and 9 it tries 5: if that fits, low becomes 5,
        // otherwise high does. The two starting bounds are taken for granted, not tested.
        std::size_t low = 1, high = capacity.bytes;
        while (high - low > 1)
            (fits(lines(1, (low + high) / 2)) ? low : high) = (low + high) / 2;
        return low;
    }();
    return longest;
}

// Exactly the capacity's bytes in short lines, ending with a line break.
std::u16string fullBytes()
{
    // 30 letters and a CR LF make 32 bytes, so the lines fill the capacity exactly only if it is a
    // multiple of 32; the REQUIRE below catches a capacity that is not.
    const std::size_t length = 30;
    std::u16string text = lines(capacity.bytes / (length + 2), length) + u"\r\n";
    REQUIRE(text.size() == capacity.bytes);
    return text;
}

// Words a blank apart, in lines of this length, as many as take this many bytes.
std::u16string prose(std::size_t lineLength, std::size_t bytes)
{
    const std::u16string words = u"Prilis zlutoucky kun upel dabelske ody. Zitra v 8:00 porada v zasedacce. ";
    std::u16string line;
    while (line.size() < lineLength)
        line += words;
    // Cuts to the exact length, even inside a word.
    line.resize(lineLength);
    std::u16string text;
    // Whole lines only, each counted with its CR LF: prose(20000, 20002) is exactly one line, and
    // a limit smaller than one line and its break gives an empty text.
    while (text.size() + line.size() + 2 <= bytes)
        text += line + u"\r\n";
    return text;
}

// The memo's right-click menu with its Paste chosen by its letter, as a user would with the
// keyboard; a menu still open a second later is cancelled.
void pasteFromMenu(HWND memo)
{
    // The message that opens the menu does not return while the menu is up, so the choice has to
    // come from a second thread. It looks for the menu for about three seconds, 300 tries of 10
    // ms.
    std::thread chooser([] {
        for (int tries = 0; tries < 300; ++tries) {
            // #32768 is the system's window class for menus.
            const HWND menu = FindWindowW(L"#32768", nullptr);
            if (menu && IsWindowVisible(menu)) {
                PostMessageW(menu, WM_CHAR, 'p', 0);
                for (int wait = 0; wait < 100 && IsWindow(menu) && IsWindowVisible(menu); ++wait)
                    Sleep(10);
                if (IsWindow(menu) && IsWindowVisible(menu))
                    PostMessageW(menu, WM_CANCELMODE, 0, 0);
                return;
            }
            Sleep(10);
        }
    });
    SendMessageW(memo, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(memo), MAKELPARAM(20, 70));
    // A std::thread destroyed while still joinable ends the program, so the chooser is waited for
    // whether or not it found a menu.
    chooser.join();
}

} // namespace

TEST_CASE_FIXTURE(MemoFixture, "a load shows the bytes up to their first NUL, in Windows-1250")
{
    // The length is given because a string made from the literal alone would stop at the NUL. That
    // is the 14th byte, so 16 takes it in with two letters behind it, which must not show.
    memo->load(std::string("P\xf8\xed\x9at\xec\r\nradek\0dal", 16));
    CHECK(text() == u"Příště\r\nradek");
    CHECK(memo->fileBytes() == "P\xf8\xed\x9at\xec\r\nradek");
}

TEST_CASE_FIXTURE(MemoFixture, "a load beyond the capacity fails and leaves the memo as it was")
{
    struct Case
    {
        const char *name;
        std::u16string text;
    };
    // 64 KiB of lines of 2,000 characters: words of 100 letters joined by 0x01.
    std::u16string joinedLine;
    // Each piece is 101 characters, so the loop stops after 20 of them, at 2,020.
    while (joinedLine.size() < 2000)
        joinedLine += std::u16string(100, u'w') + u"\x01";
    std::u16string joinedWords;
    // Stays within the capacity's bytes, so a refusal of this text cannot come from its size
    // alone.
    while (joinedWords.size() + joinedLine.size() + 2 <= capacity.bytes)
        joinedWords += joinedLine + u"\r\n";
    const Case cases[] = {
        {"one byte too many", fullBytes() + u"x"},
        {"one line too many", lines(capacity.lines + 1, 1)},
        {"one line too long", lines(1, longestLine() + 1)},
        {"words joined by a control character, 64 KiB in long lines", joinedWords},
        {"a paragraph of words beyond 60,000 characters", prose(60000, 65536)},
    };
    for (const Case &item : cases) {
        INFO(doctest::String(item.name));
        // Each case starts from a known text, so the last check shows that the failed load changed
        // nothing.
        setText(u"before");
        CHECK_THROWS_AS(setText(item.text), EInvalidOperation);
        CHECK(text() == u"before");
    }
    // The largest of each shape still loads, and so does ordinary prose in long paragraphs.
    for (const std::u16string &fits : {lines(1, longestLine()), lines(capacity.lines, 1), fullBytes(),
                                       prose(2100, 2104), prose(10000, 65536), prose(20000, 20002)}) {
        // Inside this loop fits is the text and hides the function of that name. Only its size is
        // captured, to keep a failure message readable.
        CAPTURE(fits.size());
        setText(fits);
        CHECK(text().size() == fits.size());
    }
}

TEST_CASE_FIXTURE(MemoFixture, "the memo holds exactly the bytes a save would write")
{
    memo->load(std::string("P\xf8\xed\r\nradek\0dal", 12));
    CHECK(memo->holdsFileBytes("P\xf8\xed\r\nradek"));
    struct Case
    {
        const char *name;
        std::string bytes;
    };
    // Each entry differs in one respect from the bytes that match above. The first is the
    // beginning of what was loaded with its NUL and tail, which the memo no longer holds.
    const Case cases[] = {
        {"the bytes after a NUL too", std::string("P\xf8\xed\r\nradek\0dal", 12)},
        {"a final line break more", "P\xf8\xed\r\nradek\r\n"},
        {"an LF for the CR LF", "P\xf8\xed\nradek"},
        {"a letter less", "P\xf8\xed\r\nrade"},
    };
    for (const Case &item : cases) {
        INFO(doctest::String(item.name));
        CHECK_FALSE(memo->holdsFileBytes(item.bytes));
    }
}

TEST_CASE_FIXTURE(MemoFixture, "a replaced selection passes the gate")
{
    struct Case
    {
        const char *name;
        std::u16string incoming;
        std::u16string expected;
    };
    const Case cases[] = {
        {"Czech letters stay", u"žluťoučký kůň", u"Xžluťoučký kůňX"},
        {"a character outside the code page is ?", u"a\u4e2db", u"Xa?bX"},
        {"a character beyond the BMP is one ?", u"a\U0001F600b", u"Xa?bX"},
        {"the text ends at its first NUL", std::u16string(u"ab\0cd", 5), u"XabX"},
        {"any line break becomes CR LF", u"1\n2\r3\r\n4", u"X1\r\n2\r\n3\r\n4X"},
    };
    for (const Case &item : cases) {
        INFO(doctest::String(item.name));
        setText(u"XX");
        // The caret goes between the two X, so the expected text also shows that what stands on
        // both sides is kept.
        select(1, 1);
        replace(item.incoming);
        CHECK(text() == item.expected);
    }
}

TEST_CASE_FIXTURE(MemoFixture, "a paste beyond the capacity is cut to what fits")
{
    struct Case
    {
        const char *name;
        std::u16string before;
        std::u16string incoming;
        std::u16string expected;
    };
    const std::u16string full = lines(1, longestLine() - 2);
    // Two lines that fit where one line of both does not.
    const std::u16string twoLines = lines(1, longestLine() * 2 / 3) + u"\r\n" + lines(1, longestLine() * 2 / 3);
    REQUIRE_FALSE(fits(lines(1, longestLine() * 4 / 3)));
    const Case cases[] = {
        {"the line takes two more characters", full, u"abcd", full + u"ab"},
        {"a line break still fits", full, u"ab\r\n", full + u"ab\r\n"},
        {"nothing fits: the text stays", full + u"ab", u"x", full + u"ab"},
        {"a line break makes room for the next line", u"", twoLines, twoLines},
    };
    for (const Case &item : cases) {
        INFO(doctest::String(item.name));
        setText(item.before);
        select(item.before.size(), item.before.size());
        replace(item.incoming);
        CHECK(text() == item.expected);
    }
    // The lines run out before the bytes do.
    const std::u16string most = lines(capacity.lines - 1, 1);
    setText(most);
    select(most.size(), most.size());
    // The first break opens the last line allowed and x goes into it. The second break would be
    // one line too many, so the text is cut there, and y is dropped with it rather than joined to
    // x.
    replace(u"\r\nx\r\ny");
    CHECK(text() == most + u"\r\nx");
}

TEST_CASE_FIXTURE(MemoFixture, "every way to paste passes the gate")
{
    struct Way
    {
        const char *name;
        WORD key; // 0: the message itself
        std::initializer_list<BYTE> held;
        bool menu = false;
    };
    const Way ways[] = {
        {"Ctrl+V", 'V', {VK_CONTROL}},
        {"Shift+Insert", VK_INSERT, {VK_SHIFT}},
        {"WM_PASTE", 0, {}},
        {"the right-click menu's Paste", 0, {}, true},
    };
    struct Case
    {
        const char *name;
        std::u16string before;
        std::u16string pasted;
        std::u16string expected;
    };
    // Two letters short of the longest line the capacity takes.
    const std::u16string most = lines(1, longestLine() - 2);
    const Case cases[] = {
        {"a character outside the code page is ?", u"XX", u"a\u4e2d\U0001F600b", u"Xa??bX"},
        {"the text ends at its first NUL", u"XX", std::u16string(u"ab\0cd", 5), u"XabX"},
        {"any line break becomes CR LF", u"XX", u"1\n2\r3", u"X1\r\n2\r\n3X"},
        {"cut to what the line takes", most, u"aaaa", lines(1, longestLine())},
    };
    for (const Way &way : ways) {
        for (const Case &item : cases) {
            INFO(doctest::String(way.name));
            INFO(doctest::String(item.name));
            setText(item.before);
            // The caret stands before the last character, so the text behind it counts too: with a
            // line two letters short of the longest, only two of the four pasted letters go in.
            select(item.before.size() - 1, item.before.size() - 1);
            setClipboard(parent, item.pasted);
            if (way.key)
                press(way.key, way.held);
            else if (way.menu)
                pasteFromMenu(memo->handle());
            else
                SendMessageW(memo->handle(), WM_PASTE, 0, 0);
            CHECK(text() == item.expected);
        }
    }
}

TEST_CASE_FIXTURE(MemoFixture, "typing passes the gate and keeps the control's own keys")
{
    setText(u"");
    for (const char16_t character : std::u16string(u"Řeka\u4e2d"))
        type(character);
    type(0xd83d); // U+1F600 as its two halves
    type(0xde00);
    type(u'\r');
    type(u'z');
    CHECK(text() == u"Řeka??\r\nz");
    // The first Backspace takes the z, the second takes CR and LF together.
    type(u'\b');
    type(u'\b');
    CHECK(text() == u"Řeka??");

    // A full line takes no further character.
    const std::u16string full = lines(1, longestLine());
    setText(full);
    select(full.size(), full.size());
    type(u'x');
    type(u'\t');
    CHECK(text() == full);
    // A typed character takes the place of the selection where that fits.
    select(0, 1);
    type(u'y');
    std::u16string replaced = full;
    replaced.front() = u'y';
    CHECK(text() == replaced);
}

TEST_CASE_FIXTURE(MemoFixture, "removing a line break that would join too long a line is refused")
{
    // Half rounded down plus one, so each line fits but the two joined exceed the longest: for 9
    // that is 5 and 5, making 10.
    const std::u16string half = lines(1, longestLine() / 2 + 1);
    const std::u16string twoLines = half + u"\r\n" + half;
    struct Case
    {
        const char *name;
        std::size_t caret;
        WORD key;
        char16_t character;
    };
    // The first caret is behind the CR LF, hence the 2, and the second is before it. Both keys
    // would remove the same break.
    const Case cases[] = {
        {"Backspace at a line's start", half.size() + 2, 0, u'\b'},
        {"Delete at a line's end", half.size(), VK_DELETE, 0},
    };
    for (const Case &item : cases) {
        INFO(doctest::String(item.name));
        setText(twoLines);
        select(item.caret, item.caret);
        // Delete acts on the key message and Backspace on its character, so each is sent the way
        // the control receives it.
        if (item.key)
            key(item.key);
        else
            type(item.character);
        CHECK(text() == twoLines);
    }
    // Where the joined line fits, the break goes.
    setText(u"ab\r\ncd");
    // Position 4 is just before the c, behind a, b, CR and LF.
    select(4, 4);
    type(u'\b');
    CHECK(text() == u"abcd");
}

TEST_CASE_FIXTURE(MemoFixture, "a read-only memo takes nothing typed or pasted")
{
    setText(u"keep");
    memo->setReadOnly(true);
    select(4, 4);
    type(u'x');
    SendMessageW(memo->handle(), WM_PASTE, 0, 0);
    CHECK(text() == u"keep");
}
