// SPDX-License-Identifier: MIT
#include "core/linebreaks.h"

#include "support.h"

// Checks that a lone CR, a lone LF and a CR LF pair each come out as one CR LF, by two routes. The
// buffer form needs normalizedSize first, as the result can outgrow the input: "a\nb" has three
// bytes and becomes four. The string form returns its result, and given a string it may take over,
// hands back the same storage when no break needs changing.
TEST_CASE("linebreaks: any break on reading becomes CR LF")
{
    struct Row
    {
        const char *name;
        std::string bytes;
        std::string normalized;
    };
    // In CR CR LF the first CR is a break by itself and the second pairs with the LF, so five
    // bytes become six.
    const Row rows[] = {
        {"empty", "", ""},
        {"no breaks", "abc", "abc"},
        {"CR LF stays", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"lone LF", "a\nb", "a\r\nb"},
        {"lone CR", "a\rb", "a\r\nb"},
        {"LF CR is two breaks", "a\n\rb", "a\r\n\r\nb"},
        {"CR CR LF", "a\r\r\nb", "a\r\n\r\nb"},
        {"LF at the start", "\nab", "\r\nab"},
        {"CR at the end", "ab\r", "ab\r\n"},
        {"mixed", "1\r\n2\n3\r4", "1\r\n2\r\n3\r\n4"},
        {"only breaks", "\n\n\r\r", "\r\n\r\n\r\n\r\n"},
        {"NUL and high bytes are no breaks", std::string("\0\x8d\x8a\n", 4), std::string("\0\x8d\x8a\r\n", 5)},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        CHECK(linebreaks::normalizedSize(row.bytes) == row.normalized.size());
        // Filled with '#' so that a byte the call fails to write shows up in the comparison.
        std::string out(row.normalized.size(), '#');
        linebreaks::normalize(row.bytes, out.data());
        CHECK(hexBytes(out) == hexBytes(row.normalized));
        CHECK(hexBytes(linebreaks::normalize(row.bytes)) == hexBytes(row.normalized));
    }
}

// A note of 16 MiB with only CR LF is taken as it is: the load must not hold it twice.
TEST_CASE("linebreaks: a text with only CR LF comes back without a copy")
{
    // Far too long for the space inside a std::string object. A short text would be copied along
    // with its object, and its address would change even without a real copy.
    std::string bytes(64 * 1024, 'x');
    for (std::size_t i = 100; i + 1 < bytes.size(); i += 100) {
        bytes[i] = '\r';
        bytes[i + 1] = '\n';
    }
    // Taken before the move, since bytes may not be relied on afterwards. The pointer is only
    // compared, not read through.
    const char *const before = bytes.data();
    const std::string normalized = linebreaks::normalize(std::move(bytes));
    CHECK(normalized.data() == before);
}
