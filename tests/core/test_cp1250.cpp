// SPDX-License-Identifier: MIT
#include "core/cp1250.h"

#include "support.h"

#include <vector>

namespace {

// restrictToRepertoire writes through a bare pointer and returns how many units it wrote, so the
// string is first made as long as the input and then cut to that count. A surrogate pair shrinks
// to one unit: u"a😀b" goes in as four units and comes out as the three of u"a?b".
std::u16string restricted(std::u16string_view text)
{
    std::u16string out(text.size(), u'\0');
    out.resize(cp1250::restrictToRepertoire(text, out.data()));
    return out;
}

// The high range ends at 0xdbff, right where the low range starts, so a unit cannot be both. The
// pairing of units in the whole-text case relies on this.
bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xd800 && unit <= 0xdbff;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xdc00 && unit <= 0xdfff;
}

} // namespace

TEST_CASE("cp1250: every byte survives a round trip")
{
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(char(byte));
    const std::u16string text = cp1250::decode(all);
    // Decoding gives one unit per byte, the undefined bytes included; if that fails, the rest of
    // the case has nothing sound to compare, so it stops here.
    REQUIRE(text.size() == 256);
    CHECK(hexBytes(cp1250::encode(text)) == hexBytes(all));
    // The single-character functions are checked apart from the whole-string ones. toByte must
    // give 128 to 255 as positive numbers, or the comparison with the int fails.
    for (int byte = 0; byte < 256; ++byte) {
        CAPTURE(byte);
        CHECK(cp1250::toByte(cp1250::toUnicode(static_cast<unsigned char>(byte))) == byte);
    }
}

TEST_CASE("cp1250: Czech letters and punctuation both ways")
{
    struct Row
    {
        const char *name;
        std::string bytes;
        std::u16string text;
    };
    // The no-break space row splits its literal because b is a hexadecimal digit: "\xa0b" would be
    // read as one escape, not as the byte 0xa0 and a letter.
    const Row rows[] = {
        {"háčky a čárky", "\x9e\x9d\xe8\xf9\xf2\xec\xe1\xed\xe9\xfa\xfd\xf3\xef\xf8\x8a\xc8", u"žťčůňěáíéúýóďřŠČ"},
        {"euro and dashes", "\x80\x96\x97\x84\x93", u"€–—„“"},
        {"undefined bytes keep their number", "\x81\x83\x88\x90\x98", u"\u0081\u0083\u0088\u0090\u0098"},
        {"no-break space",
         "a\xa0"
         "b",
         u"a\u00a0b"},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        CHECK(cp1250::decode(row.bytes) == row.text);
        CHECK(hexBytes(cp1250::encode(row.text)) == hexBytes(row.bytes));
    }
}

TEST_CASE("cp1250: what the code page cannot store becomes one question mark per character")
{
    struct Row
    {
        const char *name;
        std::u16string typed;
        std::u16string kept;
    };
    const Row rows[] = {
        {"storable text is kept", u"Příliš žluťoučký", u"Příliš žluťoučký"},
        {"Cyrillic", u"aЖb", u"a?b"},
        {"emoji outside the BMP is one character", u"a😀b", u"a?b"},
        {"lone high surrogate", std::u16string(1, char16_t(0xd800)), u"?"},
        {"lone low surrogate before a letter", std::u16string{char16_t(0xdc00), u'x'}, u"?x"},
        {"high surrogate at the end after a letter", std::u16string{u'x', char16_t(0xd83d)}, u"x?"},
        {"German sharp s is storable, Polish ł too", u"ßł", u"ßł"},
        {"French œ is not", u"œ", u"?"},
        {"above the highest mapped", u"\u2123", u"?"},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        CHECK(restricted(row.typed) == row.kept);
        // Encoding gives the bytes of the same characters: nothing of the rest of the text shifts.
        CHECK(cp1250::decode(cp1250::encode(row.typed)) == row.kept);
    }
}

// A text comes out the same as its characters taken one by one, wherever an odd character
// stands, at either end included: the fast paths over a whole buffer agree with the rule.
TEST_CASE("cp1250: a whole text equals its characters one by one")
{
    // The filler is 53 units long, so cutting it at up to 34 below stays inside it; substr would
    // throw past the end.
    const std::u16string filler = u"Zítra v 8:00 porada v zasedačce, příliš žluťoučký kůň";
    struct Odd
    {
        const char *name;
        std::u16string character;
    };
    const Odd odd[] = {
        {"unstorable", u"Ж"},
        {"pair", u"😀"},
        {"lone high surrogate", std::u16string(1, char16_t(0xd83d))},
        {"lone low surrogate", std::u16string(1, char16_t(0xde00))},
        {"NUL", std::u16string(1, u'\0')},
        {"highest mapped", u"™"},
        {"above it", u"\u2123"},
    };
    std::vector<std::u16string> texts;
    for (const Odd &entry : odd) {
        // Positions 0 to 34 put the odd character at each place of a block of 8, 16 or 32 units
        // and just past its edge. A routine that works in such blocks is thus tried at its seams.
        for (std::size_t at = 0; at <= 34; ++at)
            texts.push_back(filler.substr(0, at) + entry.character + filler.substr(at));
    }
    std::u16string all;
    // This run stays below the surrogates, so each unit is a character of its own. It starts at 1
    // because NUL has its own row above.
    for (char16_t unit = 1; unit < 0x2200; ++unit)
        all.push_back(unit);
    texts.push_back(all);

    for (const std::u16string &text : texts) {
        CAPTURE(text);
        std::string encoded;
        std::u16string kept;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Two units form one character only when a high surrogate is directly followed by a
            // low one. The length test comes before text[i + 1], so a high surrogate at the end
            // counts as one.
            const std::size_t length =
                isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]) ? 2 : 1;
            const std::u16string_view character = std::u16string_view(text).substr(i, length);
            encoded += cp1250::encode(character);
            kept += restricted(character);
            // The loop adds one itself, so only the second unit of a pair is skipped here: a pair
            // at 5 moves i to 6, and the loop goes on at 7.
            i += length - 1;
        }
        CHECK(hexBytes(cp1250::encode(text)) == hexBytes(encoded));
        CHECK(restricted(text) == kept);
        std::u16string decoded;
        for (const char byte : encoded)
            decoded += cp1250::toUnicode(static_cast<unsigned char>(byte));
        CHECK(cp1250::decode(encoded) == decoded);
        CHECK(decoded == kept);
    }
}

TEST_CASE("cp1250: encoding into a buffer writes only the bytes it counts")
{
    // The buffer is as long as the text; a pair takes two units and gives one byte.
    const std::u16string text = u"a😀bŽ";
    // The text has five units, so the buffer gets seven '#'. Four bytes are written, and the three
    // '#' left at the end show that nothing was stored past the count.
    std::string out(text.size() + 2, '#');
    const std::size_t written = cp1250::encode(text, out.data());
    CHECK(written == 4);
    CHECK(hexBytes(out) == hexBytes("a?b\x8e###"));
}
