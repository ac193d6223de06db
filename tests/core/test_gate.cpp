// SPDX-License-Identifier: MIT
#include "core/gate.h"

#include "support.h"

namespace {

// Checks the gate that measures a text and decides whether it may enter, or how much of it may,
// with tables of hand-counted rows. Plain limits on bytes, lines and line length come first, then
// the cut at NUL and the code page; the later cases repeat the limits for a capacity that also
// prices layout work. This helper narrows UTF-16 text unit by unit, so one row can drive both the
// wide and the single-byte overloads, which works only while such rows hold plain ASCII. The cases
// share no changing state, so their order does not matter.
std::string ascii(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}

} // namespace

TEST_CASE("gate: a text's measures in file form")
{
    struct Row
    {
        const char *name;
        std::u16string text;
        gate::Shape shape;
    };
    // Expected values are bytes, lines and longest line, counted as if each break were already CR
    // LF. "a\n\rb" is two letters and two breaks, so 2 + 2 * 2 = 6 bytes in 3 lines. An empty text
    // still has one line.
    const Row rows[] = {
        {"empty", u"", {0, 1, 0}},
        {"one line", u"abc", {3, 1, 3}},
        {"CR LF is two bytes, one break", u"ab\r\ncd", {6, 2, 2}},
        {"a lone LF will be CR LF", u"a\nb", {4, 2, 1}},
        {"a lone CR will be CR LF", u"a\rb", {4, 2, 1}},
        {"LF CR is two breaks", u"a\n\rb", {6, 3, 1}},
        {"only a break", u"\r\n", {2, 2, 0}},
        {"CR at the end", u"abc\r", {5, 2, 3}},
        {"longest line last", u"a\r\n\r\nbcd", {8, 3, 3}},
        {"longest line first", u"abcd\nx", {7, 2, 4}},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        // Both overloads must measure a text alike, or a note could pass as file bytes and fail as
        // memo text.
        for (const gate::Shape shape : {gate::shapeOf(std::u16string_view(row.text)), gate::shapeOf(ascii(row.text))}) {
            CHECK(shape.bytes == row.shape.bytes);
            CHECK(shape.lines == row.shape.lines);
            CHECK(shape.longestLine == row.shape.longestLine);
        }
    }
}

TEST_CASE("gate: within the capacity up to each limit, not one past it")
{
    const gate::Capacity capacity{100, 10, 20};
    struct Row
    {
        const char *name;
        gate::Shape shape;
        bool within;
    };
    // Each refused row exceeds a single limit by one and sits exactly on the other two, so a
    // failure points at one comparison.
    const Row rows[] = {
        {"empty", {0, 1, 0}, true},
        {"every limit reached", {100, 10, 20}, true},
        {"one byte too many", {101, 10, 20}, false},
        {"one line too many", {100, 11, 20}, false},
        {"one line too long", {100, 10, 21}, false},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        CHECK(gate::within(row.shape, capacity) == row.within);
    }
}

TEST_CASE("gate: what may enter at all ends at the first NUL and holds only the code page")
{
    struct Row
    {
        const char *name;
        std::u16string incoming;
        std::u16string storable;
    };
    // Texts with a NUL inside are built with an explicit length, because a bare literal would end
    // at that NUL and the row would test nothing. The length counts the NUL: "ab\0cd" is 5.
    const Row rows[] = {
        {"plain", u"Příliš žluťoučký kůň", u"Příliš žluťoučký kůň"},
        {"cut at NUL", std::u16string(u"ab\0cd", 5), u"ab"},
        {"NUL first", std::u16string(u"\0abc", 4), u""},
        {"unstorable before NUL", std::u16string(u"Ж\0Ж", 3), u"?"},
        {"pair is one question mark", u"😀x", u"?x"},
        {"empty", u"", u""},
        {"line breaks pass", u"a\r\nb\nc\rd", u"a\r\nb\nc\rd"},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        CHECK(gate::storable(row.incoming) == row.storable);
        // Without a NUL, find gives npos, the largest size_t, and min turns that into the whole
        // length.
        CHECK(gate::beforeNul(std::u16string_view(row.incoming)).size() ==
              std::min(row.incoming.find(u'\0'), row.incoming.size()));
    }
}

TEST_CASE("gate: a file's bytes end at their first NUL")
{
    struct Row
    {
        const char *name;
        std::string bytes;
        std::string kept;
    };
    const Row rows[] = {
        {"none", "abc", "abc"},
        {"inside", std::string("ab\0cd", 5), "ab"},
        {"first", std::string("\0ab", 3), ""},
        {"last", std::string("ab\0", 3), "ab"},
        {"high bytes are no NUL", "\x80\xff", "\x80\xff"},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        CHECK(hexBytes(gate::beforeNul(std::string_view(row.bytes))) == hexBytes(row.kept));
    }
}

TEST_CASE("gate: how much of a text fits in place of a selection")
{
    // Only the line length of 5 matters to these rows; the bytes and breaks they may use come from
    // each row's room.
    const gate::Capacity capacity{1000, 100, 5};
    struct Row
    {
        const char *name;
        std::u16string incoming;
        gate::Room room;
        std::ptrdiff_t fitting;
    };
    const Row rows[] = {
        {"fits whole", u"abc", {10, 2, 0, 0}, 3},
        {"cut at the line length", u"abcdefg", {10, 2, 0, 0}, 5},
        {"a break starts a new line", u"abc\r\nabcde", {10, 2, 0, 0}, 10},
        {"a break counts two bytes", u"ab\r\ncd", {6, 2, 0, 0}, 6},
        {"never half a CR LF", u"ab\r\ncd", {3, 2, 0, 0}, 2},
        {"bytes run out", u"abcd", {3, 2, 0, 0}, 3},
        {"no break left", u"ab\ncd", {10, 0, 0, 0}, 2},
        {"lone CR is a break", u"a\rb", {4, 1, 0, 0}, 3},
        {"paragraph separator is a break", u"a\u2029b", {10, 0, 0, 0}, 1},
        {"the line before counts", u"abc", {10, 2, 4, 0}, 1},
        {"the line after counts", u"abc", {10, 2, 0, 4}, 1},
        {"nothing fits where the rest joins too long", u"", {10, 2, 4, 3}, -1},
        {"a break mends a line too long", u"\r\n", {10, 2, 4, 3}, 2},
        {"text after the break with the line after", u"a\r\nbcd", {10, 2, 3, 3}, 5},
        {"empty fits an empty room", u"", {0, 0, 0, 0}, 0},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        CHECK(gate::fitting(row.incoming, row.room, capacity) == row.fitting);
    }
}

namespace {

// Rows of ten characters, each one pixel wide: small enough to count by hand.
gate::LayoutCapacity smallLayout(std::size_t work = 1000)
{
    // In order: 100 bytes, 10 lines, the work allowed, a row 10 pixels wide, the factor 4 for
    // cutting a word wider than a row, and the price 50 of a control character.
    gate::LayoutCapacity capacity{100, 10, work, 10, 4, 50, {}};
    capacity.widths.fill(1);
    return capacity;
}

// Words a blank apart, in lines of this length, as many as take this many bytes.
std::string prose(std::size_t lineLength, std::size_t bytes)
{
    // The literal is split after \xe1 and \xf3 because the next letters, "be" and "d", are
    // hexadecimal digits and would be read as part of the escape. The trailing blank keeps words
    // apart when the text is repeated.
    const std::string words = "P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd k\xf9\xf2 \xfap\xecl \xef\xe1"
                              "belsk\xe9 \xf3"
                              "dy. ";
    std::string line;
    while (line.size() < lineLength)
        line += words;
    line.resize(lineLength);
    std::string text;
    // Counts the CR LF before adding a line, so the result never exceeds the bytes asked for:
    // lines of 10,000 in 65,536 bytes give six, 60,012 bytes in all. With no room for one line the
    // result is empty.
    while (text.size() + line.size() + 2 <= bytes)
        text += line + "\r\n";
    return text;
}

} // namespace

TEST_CASE("gate: what the edit control's layout costs")
{
    struct Row
    {
        const char *name;
        std::u16string text;
        std::size_t work;
    };
    // The first pass over a line costs one per character whatever it is; the higher prices apply
    // to the rests laid out for later rows. So "aaaa bbbb ccc." costs 14, then 8 + 2 for the rest
    // "bbbb ccc.".
    const Row rows[] = {
        {"a line in one row costs its length", u"abc", 3},
        {"short lines cost their lengths", u"abc\r\nde\nf", 6},
        // The second row starts at the word before the estimate of ten characters: "bbbb cccc" is laid
        // out again.
        {"a second row lays out the rest again", u"aaaa bbbb cccc", 14 + 9},
        // Cut after ten characters, the rest of 15 laid out four times over; then the last five.
        {"a word wider than a row is cut, at a price", std::u16string(15, u'a'), 15 + 4 * 15 + 5},
        {"a control character costs in every rest it is in", u"aaaa bbbb ccc\x01", 14 + (8 + 50)},
        {"punctuation costs twice in a rest", u"aaaa bbbb ccc.", 14 + 10},
        {"a break ends the line", u"aaaa bbbb\r\ncccc", 9 + 4},
    };
    const gate::LayoutCapacity capacity = smallLayout();
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        CHECK(gate::layoutWork(std::u16string_view(row.text), capacity) == row.work);
        CHECK(gate::layoutWork(ascii(row.text), capacity) == row.work);
    }
    // A long line costs about the square of its length.
    const auto work = [&](std::size_t length) {
        return gate::layoutWork(std::u16string_view(std::u16string(length, u'a')), capacity);
    };
    // Doubling the length would double a linear cost and about quadruple a square one; the factor
    // 3 tells them apart without fixing exact numbers.
    CHECK(work(400) > 3 * work(200));
}

TEST_CASE("gate: within the edit control's capacity up to each limit")
{
    // 23 is the exact cost of "aaaa bbbb cccc", 14 + 9. One more "c" costs 15 + 10 = 25, yet the
    // same letters split by a break cost only 9 + 5.
    const gate::LayoutCapacity capacity = smallLayout(23);
    struct Row
    {
        const char *name;
        std::string text;
        bool within;
    };
    const Row rows[] = {
        {"empty", "", true},
        {"the work reached", "aaaa bbbb cccc", true},
        {"one more", "aaaa bbbb ccccc", false},
        {"the same characters in two lines", "aaaa bbbb\r\nccccc", true},
        {"the bytes reached", std::string(98, 'a').insert(9, "\r\n"), false},
        {"the lines reached", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj", true},
        {"one line too many", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk", false},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        CHECK(gate::within(std::string_view(row.text), capacity) == row.within);
    }
    // With plenty of work allowed, the byte limit alone decides here. In the table above, the row
    // of exactly 100 bytes is refused for its work, since its second line holds 89 characters.
    gate::LayoutCapacity roomy = smallLayout(100000);
    CHECK(gate::within(std::string_view(std::string(100, 'a')), roomy));
    CHECK_FALSE(gate::within(std::string_view(std::string(101, 'a')), roomy));
}

TEST_CASE("gate: how much of a text fits between the rest of the edit control's text")
{
    const gate::LayoutCapacity capacity = smallLayout(23);
    struct Row
    {
        const char *name;
        std::u16string before, incoming, after;
        std::ptrdiff_t fitting;
    };
    // The work is that of before, the part taken and after joined together. In "the text after
    // counts", 7 units give "aaaa bbbb cccc" at 23, and the eighth would give 25. In the row with
    // "\r\nxy", the first line costs 13 + 8 = 21, so the second may cost 2: "x" and the "c" behind
    // it.
    const Row rows[] = {
        {"fits whole", u"aaaa ", u"bbbb", u" cccc", 4},
        {"cut where the work runs out", u"aaaa bbbb ", u"ccccccc", u"", 4},
        {"the text after counts", u"aaaa ", u"bbbb ccc", u"cc", 7},
        {"a line break is taken whole", u"aaaa bbbb cccc", u"\r\nx", u"", 2},
        {"a break makes room", u"aaaa bbbb", u"\r\nccccc", u"", 7},
        {"a break makes room in a full line, until the work runs out", u"aaaa bbbb ccc", u"\r\nxy", u"c", 3},
        {"nothing fits where the rest is too much", u"aaaa bbbb cccc", u"", u"dddd", -1},
        {"empty fits", u"", u"", u"", 0},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        CHECK(gate::fitting(row.before, row.incoming, row.after, capacity) == row.fitting);
    }
}

TEST_CASE("gate: the Windows memo takes ordinary prose in long paragraphs and refuses what its control is slow at")
{
    struct Row
    {
        const char *name;
        std::string note;
        bool within;
    };
    // Comes to 20 runs of 101, so 2,020 characters without a blank, and 32 such lines fit in the
    // note.
    std::string joined;
    while (joined.size() < 2000)
        joined += std::string(100, 'w') + "\x01";
    std::string joinedNote;
    while (joinedNote.size() + joined.size() + 2 <= 65536)
        joinedNote += joined + "\r\n";
    const Row rows[] = {
        {"one paragraph of 2,100 characters", prose(2100, 2102), true},
        {"one paragraph of 10,000 characters", prose(10000, 10002), true},
        {"64 KiB of paragraphs of 10,000 characters", prose(10000, 65536), true},
        {"one paragraph of 20,000 characters", prose(20000, 20002), true},
        {"64 KiB in one paragraph", prose(65534, 65536), false},
        {"64 KiB of 2,000-character lines of words joined by 0x01", joinedNote, false},
        {"a line of 16,000 characters without a blank", std::string(16000, 'x'), false},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        // These rows run against the real capacity, so changing its numbers must still keep
        // ordinary prose in and the slow texts out.
        CHECK(gate::within(std::string_view(row.note), gate::editControl) == row.within);
    }
}
