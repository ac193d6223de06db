// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The small seam between the storage and the system: what the note file and the setting file
// need of a file system, implemented once for POSIX (platform/posix) and once for Win32
// (platform/win32). Names are bare file names (UTF-8) in the current folder. Error numbers are
// those the text-file layer shows: on Windows GetLastError()'s own (2, 3, 5, 32, 112 ...), on
// POSIX errno mapped to the same causes where the table names one (ioerror's numbers).
namespace fileseam {

// The seam's handle on the note's place, settled at its first read or save: where the note really
// is (its folder) is found once and kept, and no later read or save looks the name up again or
// follows a link put there since. It also knows which file the note is (device and inode, or
// volume and file index, and its names), and writes into no other.
class NotePlace
{
public:
    explicit NotePlace(std::string name);
    ~NotePlace();
    NotePlace(NotePlace &&) noexcept;
    NotePlace &operator=(NotePlace &&) noexcept;

    // read - an existing regular file, opened for reading with no sharing (no other program may
    // have it open meanwhile): its first bytes, at most limit of them (a reader asks for one more
    // than it can take, to tell a text beyond it). False when it cannot be opened or read whole
    // (missing, not a regular file, held by another program, shorter than its size). A rewrite of
    // this note in its own file that was cut off is finished first: the old text or the new one.
    bool read(std::size_t limit, std::string &bytes);

    enum class Saved {
        Yes,
        CannotCreate, // nothing written: read-only, held by another program, nowhere to write
        WriteFailed,  // a write, a sync or the replacing failed; the previous note stays whole
    };

    // save - puts these bytes in the note durably: a new file in the note's folder, flushed to the
    // disk, takes the note's place keeping its access rights and attributes; where a new file
    // cannot stand in for the note, the note's own file is rewritten, guarded by a copy of its
    // old text that outlives the process. Another file found at the name is never written.
    // Every byte count is checked. A failure at any point leaves the previous note whole (at the
    // latest once it is next read), and a save that returns Yes survives a power cut.
    Saved save(std::string_view bytes);

private:
    struct Settled;
    std::string m_name;
    std::unique_ptr<Settled> m_settled;
};

// One text file (the setting file): opened for reading or writing, read and written, closed. Each
// call returns 0 or the error number; the file is released by close() and by the destructor.
class TextHandle
{
public:
    TextHandle(); // defined where Handle is complete, as the destructor is
    ~TextHandle();
    TextHandle(const TextHandle &) = delete;
    TextHandle &operator=(const TextHandle &) = delete;

    // openForReading - an existing regular file with one name, read-only, others may read it
    // meanwhile but not write it.
    int openForReading(std::string_view name);

    // openForWriting - creates the file or cuts it to zero, once it is held so that no other
    // program may write it (on Windows others may still read it, as they may while it is read;
    // POSIX has no such share mode and holds it exclusively); a read-only file is access denied
    // (5) for every user, root included.
    int openForWriting(std::string_view name);

    // read - up to size bytes: how many were read, 0 at the end, -1 with error set on failure.
    std::ptrdiff_t read(char *buffer, std::size_t size, int &error);

    // write - every byte, or the error number (a short write on a full disk is the disk-full one).
    int write(std::string_view bytes);

    // close - releases the file; its error number, if closing reported one.
    int close();

    bool isOpen() const;

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

} // namespace fileseam
