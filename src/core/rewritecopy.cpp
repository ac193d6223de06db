// SPDX-License-Identifier: MIT
#include "core/rewritecopy.h"

#include <array>
#include <cstdio>

namespace rewritecopy {

namespace {

// Packs the old text behind a 56-byte header (8 bytes of magic, six 8-byte fields) and unpacks it
// again. make() appends the fields in the order parse() indexes them, so the two must change
// together. holdsWholeText() then judges a note against the parsed result.
constexpr std::string_view magic("KLcopy\r\n", 8);
constexpr std::size_t fields = 6; // device, file, new size and checksum, old size and checksum
constexpr std::size_t headerSize = magic.size() + fields * 8;

void put(std::string &bytes, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        bytes.push_back(char((value >> shift) & 0xff));
}

std::uint64_t take(std::string_view bytes, std::size_t at)
{
    std::uint64_t value = 0;
    // Starts at the highest byte, so 01 02 followed by six zeros gives 0x0201. The unsigned cast
    // keeps bytes from 0x80 up from sign-extending over the higher bits.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return value;
}

} // namespace

std::uint64_t checksum(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string make(Identity note, std::string_view oldText, std::string_view newText)
{
    std::string bytes;
    bytes.reserve(headerSize + oldText.size());
    bytes.append(magic);
    put(bytes, note.device);
    put(bytes, note.file);
    put(bytes, newText.size());
    put(bytes, checksum(newText));
    put(bytes, oldText.size());
    put(bytes, checksum(oldText));
    bytes.append(oldText);
    return bytes;
}

std::optional<Copy> parse(std::string_view bytes)
{
    // The size test comes first: take() checks no bounds itself.
    if (bytes.size() < headerSize || bytes.substr(0, magic.size()) != magic)
        return std::nullopt;
    std::array<std::uint64_t, fields> field{};
    for (std::size_t i = 0; i < fields; ++i)
        field[i] = take(bytes, magic.size() + i * 8);
    const std::string_view oldText = bytes.substr(headerSize);
    // The size must match exactly, so extra trailing bytes are refused as well as missing ones.
    if (oldText.size() != field[4] || checksum(oldText) != field[5])
        return std::nullopt;
    return Copy{{field[0], field[1]}, field[2], field[3], oldText};
}

bool holdsWholeText(const Copy &copy, std::string_view note)
{
    // The new text is known only by size and checksum; comparing sizes first avoids needless
    // hashing.
    return note == copy.oldText || (note.size() == copy.newSize && checksum(note) == copy.newChecksum);
}

std::string fileName(std::string_view noteName, Identity note)
{
    // Two 16-digit numbers, the dash and the terminator need at most 34 characters.
    char identity[40];
    std::snprintf(identity, sizeof identity, "%llx-%llx", static_cast<unsigned long long>(note.device),
                  static_cast<unsigned long long>(note.file));
    return std::string(noteName) + ".old-" + identity;
}

} // namespace rewritecopy
