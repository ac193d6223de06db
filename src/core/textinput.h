// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The reading half of a text file with pending I/O errors, over any source of bytes: a buffer of
// 128 bytes, the integer word and the rest of the line. Failures do not throw: they set the
// calling thread's pending I/O error (ioerror::pending) and only ioerror::check() raises it.
class TextInput
{
public:
    // Where the bytes come from: fills buffer with up to size bytes and returns how many, 0 at the
    // end of the data, or -1 with error set to the system's number (as the text-file layer shows
    // it) on failure.
    struct Source
    {
        virtual std::ptrdiff_t read(char *buffer, std::size_t size, int &error) = 0;

    protected:
        ~Source() = default;
    };

    static constexpr std::size_t bufferSize = 128;
    // Only the first readLimit bytes are ever read: the text ends at the end of the data, at the
    // first 0x1A, or at that offset, whichever comes first. So any file, a sparse one of a
    // terabyte or a megabyte of blanks before its number, is decided after at most 8192 reads.
    static constexpr std::uint64_t readLimit = 1024 * 1024;
    // Words longer than this are cut; what follows is left for readLine().
    static constexpr std::size_t maxWordLength = 32;

    explicit TextInput(Source &source) : m_source(source) {}

    // readInteger - skips blanks and control codes (but 0x1A), then reads one word of at most
    // maxWordLength characters as a decimal or "$"-hexadecimal 32-bit integer. The end of the
    // text gives 0 with no error; a word that is no such integer sets error 106.
    std::int32_t readInteger();

    // readLine - skips the rest of the line: up to a CR and an LF right after it, or up to the
    // end of the text.
    void readLine();

private:
    // Next byte without consuming it, or -1 at the end of the text.
    int peek();

    Source &m_source;
    std::array<char, bufferSize> m_buffer{};
    std::size_t m_bufferPos = 0;
    std::size_t m_bufferEnd = 0;
    std::uint64_t m_consumed = 0;
    bool m_endOfData = false;
};
