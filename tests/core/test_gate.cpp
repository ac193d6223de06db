// SPDX-License-Identifier: MIT
#include "core/gate.h"

#include "support.h"

namespace {

// Narrows unit by unit, which is right only below 0x80; the rows that use it hold nothing higher.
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
    // The numbers are bytes, lines and longest line, with breaks counted as they will be in the
    // file. "a\r\n\r\nbcd" gives 1 + 2 + 2 + 3 = 8 bytes, three lines and a longest line of 3. An
    // empty text still has one line.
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
        // The UTF-16 form and the byte form must measure the same text alike, so both go through
        // the same three checks.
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
    // Each failing row passes one limit by one and stands exactly on the other two, so a
    // comparison that is left out or aimed at the wrong field is caught.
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
    // The lengths are given because a string built from a bare pointer would end at the first NUL,
    // and the row would lose the part it is meant to test. Ж, NUL, Ж gives a single question mark:
    // what follows the NUL is dropped, not replaced.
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
        // find gives npos where there is no NUL, and the minimum turns that into the whole length.
        // For "ab", NUL, "cd" it is 2.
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
    // Only the line length of 5 decides in these rows; the bytes and breaks still free come with
    // each row's room.
    const gate::Capacity capacity{1000, 100, 5};
    struct Row
    {
        const char *name;
        std::u16string incoming;
        gate::Room room;
        // Counted in units of the incoming text, not in file bytes. Signed, because -1 means that
        // not even an empty text fits, which differs from 0.
        std::ptrdiff_t fitting;
    };
    // A room holds the bytes left, the breaks left, and the lengths of line kept before and after
    // the selection. For "a\r\nbcd" between 3 and 3, the first line becomes 4 long; after the
    // break, b and c join the 3 behind them to make 5, and d would make 6, so five units fit. With
    // 4 and 3 and no break the joined line is 7 long, hence -1.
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
