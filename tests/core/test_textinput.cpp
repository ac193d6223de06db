// SPDX-License-Identifier: MIT
#include "core/errors.h"
#include "core/textinput.h"

#include "support.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Bytes from memory: head, then a hole of NULs that costs nothing to hold, then tail; each read
// gives at most `chunk` bytes, and the read at failAt (if any) fails with the given number.
class MemorySource : public TextInput::Source
{
public:
    std::string head;
    std::uint64_t hole = 0;
    std::string tail;
    // The default sets no cap, so a read is bounded by the caller's buffer and by what is left.
    std::size_t chunk = SIZE_MAX;
    // The default is an offset that no source here reaches, so no read fails.
    std::uint64_t failAt = UINT64_MAX;
    int failure = 0;
    std::uint64_t offset = 0;
    // Counts failed reads too, and the read that finds the end.
    std::uint64_t reads = 0;

    std::ptrdiff_t read(char *buffer, std::size_t size, int &error) override
    {
        ++reads;
        // Only the offset at which a read starts is tested: a read that begins before failAt may
        // run past it, and the next one fails. The offset stays put, so later reads fail as well.
        if (offset >= failAt) {
            error = failure;
            return -1;
        }
        const std::uint64_t total = head.size() + hole + tail.size();
        // offset never passes total, so the subtraction cannot wrap. At the end it gives 0, and
        // the 0 returned tells the reader that the text is over.
        const std::size_t count = std::size_t(std::min<std::uint64_t>({size, chunk, total - offset}));
        for (std::size_t i = 0; i < count; ++i, ++offset) {
            if (offset < head.size())
                buffer[i] = head[std::size_t(offset)];
            else if (offset < head.size() + hole)
                buffer[i] = '\0';
            else
                buffer[i] = tail[std::size_t(offset - head.size() - hole)];
        }
        return std::ptrdiff_t(count);
    }
};

// What reading the flag gives: the number, or the error it left pending.
struct Outcome
{
    int flag = 0;
    int error = 0;
    bool operator==(const Outcome &) const = default;
};

// Reads the number and then the rest of its line, and folds the result and the pending error into
// one value to compare.
Outcome readFlag(MemorySource &source)
{
    TextInput input(source);
    const int flag = input.readInteger();
    input.readLine();
    // Fetched after readLine, so that an error met while skipping the rest of the line counts too.
    // The exchange also sets the number back to 0, or it would leak into the next row.
    const int error = std::exchange(ioerror::pending(), 0);
    // An error wins over a number already read, so the flag is dropped.
    return error ? Outcome{0, error} : Outcome{flag, 0};
}

} // namespace

namespace doctest {
template <> struct StringMaker<Outcome>
{
    // Lets a failed CHECK print the flag or error number. The temporary string behind c_str lives
    // until the returned String has copied it.
    static String convert(const Outcome &outcome)
    {
        return (outcome.error ? "error " + std::to_string(outcome.error) : "flag " + std::to_string(outcome.flag))
            .c_str();
    }
};
} // namespace doctest

TEST_CASE("textinput: the flag's word, as the setting file holds it")
{
    const auto flag = [](int value) { return Outcome{value, 0}; };
    const Outcome invalid{0, 106};
    struct Row
    {
        const char *name;
        std::string bytes;
        Outcome expected;
    };
    // In decimal the magnitude may reach 2147483647 with either sign, so -2147483648 is invalid,
    // while $80000000 gives that value through its 32 bits. It is written as -2147483647 - 1
    // because 2147483648 does not fit an int. Of 32 zeros and a 1, only the 32 zeros form the
    // word, so the flag is 0. The literal after 0x1A is split because the digit 1 would otherwise
    // join the escape.
    const Row rows[] = {
        {"empty", "", flag(0)},
        {"only blanks and line ends", " \t\r\n \r\n\n", flag(0)},
        {"1 CR LF", "1\r\n", flag(1)},
        {"+01 after two blank lines, then text", "\r\n\r\n+01 zavřít\r\n", flag(1)},
        {"$1", "$1", flag(1)},
        {"$00000001", "$00000001", flag(1)},
        {"leading zeros beyond 8 hex digits", "$000000001", flag(1)},
        {"0", "0\r\n", flag(0)},
        {"2", "2\r\n", flag(2)},
        {"-1", "-1\r\n", flag(-1)},
        {"1.0", "1.0\r\n", invalid},
        {"x", "x\r\n", invalid},
        {"1x", "1x", invalid},
        {"sign alone", "-", invalid},
        {"dollar alone", "$", invalid},
        {"sign before dollar", "+$1", invalid},
        {"dollar then a non-digit", "$1g", invalid},
        {"2147483647", "2147483647", flag(2147483647)},
        {"2147483648", "2147483648", invalid},
        {"-2147483647", "-2147483647", flag(-2147483647)},
        {"-2147483648", "-2147483648", invalid},
        {"$80000000", "$80000000", flag(-2147483647 - 1)},
        {"$FFFFFFFF", "$FFFFFFFF", flag(-1)},
        {"$ffffffff lower case", "$ffffffff", flag(-1)},
        {"$100000000", "$100000000", invalid},
        {"32 zeros then 1: the word is cut", std::string(32, '0') + "1\r\n", flag(0)},
        {"33 characters of junk: the word is cut, still junk", std::string(33, 'x'), invalid},
        {"0x1A before the number",
         "\x1a"
         "1\r\n",
         flag(0)},
        {"0x1A right after the number",
         "1\x1a"
         "x",
         flag(1)},
        {"1, a blank and more text", "1 a pak text", flag(1)},
        {"1 and a lone LF, no line end", "1\nx", flag(1)},
        {"control codes skipped", std::string("\x01\x02\t 1", 5), flag(1)},
        {"NULs are blanks", std::string("\0\0 7", 4), flag(7)},
        {"word across the 128-byte buffer", std::string(127, ' ') + "12\r\n", flag(12)},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        MemorySource whole;
        whole.head = row.bytes;
        CHECK(readFlag(whole) == row.expected);
        // A source that gives one byte at a time reads the same.
        MemorySource trickle;
        trickle.head = row.bytes;
        // A short read is not the end of the text: the reader has to ask again until it gets 0
        // bytes.
        trickle.chunk = 1;
        CHECK(readFlag(trickle) == row.expected);
    }
}

// Reading stops at the limit whatever lies beyond it, after a bounded number of reads.
TEST_CASE("textinput: only the first megabyte is ever read")
{
    constexpr std::uint64_t terabyte = std::uint64_t(1) << 40;
    constexpr std::uint64_t limit = TextInput::readLimit;
    const std::string blanksToTheLimit(limit, ' ');
    struct Row
    {
        const char *name;
        std::string head;
        std::uint64_t hole;
        std::string tail;
        Outcome expected;
    };
    // With a hole to one byte before the limit and then "12", the 1 is the last byte read and the
    // 2 lies beyond, so the flag is 1, not 12. In the rows that start with 1 the number is found
    // at once, and it is the search for the line's end that must stop at the limit.
    const Row rows[] = {
        {"a terabyte of hole", "", terabyte, "", {0, 0}},
        {"a terabyte of hole, then 1", "", terabyte, "1\r\n", {0, 0}},
        {"1, then a terabyte of hole", "1", terabyte, "\r\n", {1, 0}},
        {"hole to the limit, then 1", "", limit, "1", {0, 0}},
        {"hole to one byte before the limit, then 12", "", limit - 1, "12", {1, 0}},
        {"blanks beyond the limit, then 1", blanksToTheLimit + "\r\n\r\n", 0, "1\r\n", {0, 0}},
        {"blanks to one byte before the limit, then 12",
         blanksToTheLimit.substr(0, limit - 1) + "12\r\n",
         0,
         "",
         {1, 0}},
        {"blanks to one byte before the limit, then x", blanksToTheLimit.substr(0, limit - 1) + "x", 0, "", {0, 106}},
        {"1, then two limits of text without CR", "1 " + std::string(2 * limit, 'x'), 0, "", {1, 0}},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        MemorySource source;
        source.head = row.head;
        source.hole = row.hole;
        source.tail = row.tail;
        CHECK(readFlag(source) == row.expected);
        CHECK(source.offset <= limit);
        // One read for each full buffer up to the limit, and one more that may find the end. This
        // holds because the source sets no chunk here; single-byte reads would need far more.
        CHECK(source.reads <= limit / TextInput::bufferSize + 1);
    }
}

TEST_CASE("textinput: a failed read is the pending error, and ends the text")
{
    struct Row
    {
        const char *name;
        std::string bytes;
        std::uint64_t failAt;
        Outcome expected;
    };
    // The three failures strike at different stages: before any byte, while still looking for the
    // number, and after the 1 has been read, when only readLine is left. In the last row the flag
    // is lost to the error although the number was good.
    const Row rows[] = {
        {"at once", "1\r\n", 0, {0, 5}},
        {"after the blanks of a first buffer", std::string(128, ' ') + "1\r\n", 128, {0, 5}},
        {"while skipping the rest of the line", "1 " + std::string(200, 'x'), 128, {0, 5}},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        MemorySource source;
        source.head = row.bytes;
        source.failAt = row.failAt;
        source.failure = 5;
        CHECK(readFlag(source) == row.expected);
    }
}

TEST_CASE("textinput: an earlier error stays pending through later successes")
{
    MemorySource source;
    source.head = "x y\r\n";
    TextInput input(source);
    // The x is no number, so this gives 0 and leaves 106 pending. It is not cleared here, because
    // the point is that the successful readLine that follows must not clear it either.
    CHECK(input.readInteger() == 0);
    input.readLine();
    // Also resets the number, so that later cases start with nothing pending.
    CHECK(std::exchange(ioerror::pending(), 0) == 106);
}
