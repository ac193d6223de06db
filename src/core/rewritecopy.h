// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The copy that makes a rewrite of the note in its own file safe: the old text, with what the
// next load needs to tell whether the rewrite finished. Bytes only; the file systems' seams keep
// it in a file of its own beside the note or in the user's state folder, synced before the
// note's first byte is touched and removed once the new text is on the disk.
//
// Layout, little-endian: 8 bytes of magic, then the note's device (on Windows its volume) and
// file number, the new text's size and checksum, the old text's size and checksum, 8 bytes each,
// then the old text.
namespace rewritecopy {

// Which file a note is: device and inode, or volume serial number and file index.
struct Identity
{
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const Identity &) const = default;
};

struct Copy
{
    Identity note;
    std::uint64_t newSize = 0;
    std::uint64_t newChecksum = 0;
    std::string_view oldText; // inside the bytes parse() was given
};

// checksum - FNV-1a over the bytes: enough to tell a finished rewrite from a cut-off one.
std::uint64_t checksum(std::string_view bytes);

// make - the copy's bytes for a rewrite of the note from oldText to newText.
std::string make(Identity note, std::string_view oldText, std::string_view newText);

// parse - the copy these bytes hold; nothing when they are not a whole copy (another file, or
// one cut off while it was written, before the note was touched).
std::optional<Copy> parse(std::string_view bytes);

// holdsWholeText - whether a note's bytes are the copy's old text or its new text, whole: then the
// rewrite is done or never began, and the copy has nothing left to put back.
bool holdsWholeText(const Copy &copy, std::string_view note);

// fileName - the copy's name, beside the note or in the state folder: the note's name and identity.
std::string fileName(std::string_view noteName, Identity note);

} // namespace rewritecopy
