// SPDX-License-Identifier: MIT
#pragma once

#include "platform/posixfile.h"

#include <QByteArray>
#include <QString>

#include <array>

// A text file with pending I/O errors: bound to a name, opened for reading or writing, buffered
// in 128 bytes. Failing operations do not throw: they set the calling thread's
// pending I/O error (ioerror::pending) and return, and only ioerror::check() raises it.
class TextFile
{
public:
    // assign - binds the file to a name, releasing a file still open without writing it.
    void assign(const QString &name);

    // reset - opens the bound file for reading under a shared lock. Only a regular file with one
    // name opens: anything else in its place, or a file that is also another name's (a hard link
    // may have been planted to a file its planter cannot write), is access denied.
    void reset();

    // rewrite - creates the bound file, or cuts it to zero once an exclusive lock is held, all
    // through the one descriptor that was checked. Only a regular file with one name opens;
    // anything else in its place is access denied.
    void rewrite();

    // Reading sees only the first readLimit bytes of the file: the text ends at the end of the
    // data, at the first 0x1A, or at that offset, whichever comes first. So any file, a sparse
    // one of a terabyte or a megabyte of blanks before its number, is decided after at most
    // 8192 reads of the buffer.

    // readInteger - skips blanks and control codes, then reads one word of at most
    // maxWordLength characters as a decimal or "$"-hexadecimal 32-bit integer. The end of the
    // text gives 0 with no error; a word that is no such integer sets error 106.
    int readInteger();

    // readLine - skips the rest of the line: up to a CR and an LF right after it, or up to the
    // end of the text.
    void readLine();

    // write - appends to the buffer; a full buffer reaches the file at once, the rest at close.
    void write(QByteArrayView bytes);

    // close - writes what is buffered and closes; the file ends up closed even when that fails.
    void close();

    bool isOpen() const { return m_mode != Mode::Closed; }

    static constexpr qsizetype bufferSize = 128;
    static constexpr off_t readLimit = 1024 * 1024;
    // Words longer than this are cut; what follows is left for readLine().
    static constexpr qsizetype maxWordLength = 32;

private:
    enum class Mode { Closed, Input, Output };

    // Next byte without consuming it, or -1 at the end of the text.
    int peek();
    // Fills the buffer from the file within readLimit: bytes read, 0 past the data or the limit,
    // -1 with errno set on failure.
    ssize_t readBuffer();
    void flushBuffer();
    void fail(int number);

    QString m_name;
    PosixFile m_file;
    Mode m_mode = Mode::Closed;
    std::array<char, bufferSize> m_buffer{};
    qsizetype m_bufferPos = 0;
    qsizetype m_bufferEnd = 0;
    bool m_endOfData = false;
};
