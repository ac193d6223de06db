// SPDX-License-Identifier: MIT
#pragma once

#include "platform/fileseam.h"

#include <cstddef>
#include <string>
#include <string_view>

// The note file: the note's bytes and nothing else, Windows-1250, any line breaks on reading
// and CR LF on writing.
namespace notefile {

inline constexpr char fileName[] = "kavor_l.dat";

} // namespace notefile

// One note file, found once: its first load or save settles where it really is and every later
// load and save goes there, never looking the name up again (see fileseam::NotePlace).
class NoteFile
{
public:
    explicit NoteFile(std::string path);

    // load - reads an existing regular note file that no other program holds: its bytes, every
    // line break CR LF. Throws EFOpenError (missing, unreadable, held, not a regular file, a
    // refused link, read short). Reads no more than readLimit + 1 bytes: the rest cannot matter to
    // a reader that keeps at most readLimit bytes up to the first NUL, as the memo does.
    std::string load(std::size_t readLimit);

    // save - replaces the note with these bytes, or rewrites it in its own file where a new file
    // cannot stand in for it, so that a failure or a kill at any point leaves the previous note
    // whole once it is next loaded, and a save that returns is on the disk. Writes into no file
    // but the note that was loaded.
    // Throws EFCreateError (read-only, held, not a regular file, a refused link, access that
    // cannot be kept, nowhere to write) or EWriteError (a write, a sync or the replacing failed).
    void save(std::string_view bytes);

private:
    fileseam::NotePlace m_file;
    std::string m_name; // as the messages name it
};
