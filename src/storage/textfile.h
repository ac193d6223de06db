// SPDX-License-Identifier: MIT
#pragma once

#include "core/textinput.h"
#include "platform/fileseam.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// A text file with pending I/O errors: bound to a name, opened for reading or writing, buffered
// in 128 bytes. Failing operations do not throw: they set the calling thread's pending I/O error
// (ioerror::pending) and return, and only ioerror::check() raises it.
class TextFile
{
public:
    // assign - binds the file to a name, releasing a file still open without writing it.
    void assign(std::string name);

    // reset - opens the bound file for reading; others may read it meanwhile but not write it.
    // Only a regular file with one name opens: anything else in its place, or a file that is also
    // another name's (a hard link may have been planted to a file its planter cannot write), is
    // access denied.
    void reset();

    // rewrite - creates the bound file, or cuts it to zero once it is held with no sharing, all
    // through the one handle that was checked. Only a regular file with one name opens; anything
    // else in its place, and a read-only file, is access denied.
    void rewrite();

    // readInteger, readLine - as TextInput's, on the file opened by reset(); only its first
    // readLimit bytes are ever read.
    int readInteger();
    void readLine();

    // write - appends to the buffer; a full buffer reaches the file at once, the rest at close.
    void write(std::string_view bytes);

    // close - writes what is buffered and closes; the file ends up closed even when that fails.
    void close();

    bool isOpen() const { return m_mode != Mode::Closed; }

    static constexpr std::size_t bufferSize = TextInput::bufferSize;
    static constexpr auto readLimit = TextInput::readLimit;
    static constexpr std::size_t maxWordLength = TextInput::maxWordLength;

private:
    enum class Mode { Closed, Input, Output };

    // The open file as TextInput's source of bytes.
    struct Source : TextInput::Source
    {
        explicit Source(fileseam::TextHandle &file) : file(file) {}
        std::ptrdiff_t read(char *buffer, std::size_t size, int &error) override;
        fileseam::TextHandle &file;
    };

    // True when the file is open for this mode; otherwise sets the error a closed or other-mode
    // file gives.
    bool isOpenFor(Mode mode, int otherModeError);
    void flushBuffer();

    std::string m_name;
    fileseam::TextHandle m_file;
    Mode m_mode = Mode::Closed;
    Source m_source{m_file};
    std::optional<TextInput> m_input;
    std::array<char, bufferSize> m_buffer{};
    std::size_t m_bufferEnd = 0;
};
