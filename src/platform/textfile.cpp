// SPDX-License-Identifier: MIT
#include "platform/textfile.h"

#include "platform/ioerror.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

// Reads and writes text files through one 128-byte buffer that serves either direction, depending
// on the mode. assign() gives the name, reset() or rewrite() opens and locks the file, and a read
// or write in the wrong mode sets a pending error. Reading goes through peek(), which refills the
// buffer and turns the end of the data, the size limit and 0x1A into one value; its callers
// consume a byte by advancing m_bufferPos. Written bytes gather until the buffer is full or
// close() flushes them.
constexpr int endOfText = -1;
constexpr char softEof = 0x1a;

// Converts one word, or nothing when it is not a valid integer.
std::optional<qint32> parseInteger(QByteArrayView word)
{
    if (word.startsWith('$')) {
        const QByteArrayView digits = word.sliced(1);
        if (digits.isEmpty())
            return std::nullopt;
        quint32 value = 0;
        int significant = 0;
        for (const char c : digits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::nullopt;
            // Leading zeros do not count, so $00000000FF is 255, while a ninth significant digit
            // is refused before the shift could lose bits.
            if (significant > 0 || digit != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = value << 4 | quint32(digit);
        }
        return qint32(value); // eight digits are read as a signed 32-bit value
    }

    bool negative = false;
    QByteArrayView digits = word;
    if (digits.startsWith('+') || digits.startsWith('-')) {
        negative = digits.startsWith('-');
        digits = digits.sliced(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the word is.
        if (value > 2147483647) // -2147483648 is refused as well
            return std::nullopt;
    }
    return qint32(negative ? -value : value);
}

} // namespace

void TextFile::assign(const QString &name)
{
    if (isOpen()) {
        m_file.close(); // rebinding releases the old file; nothing of it is kept
        m_mode = Mode::Closed;
    }
    m_name = name;
}

void TextFile::fail(int number)
{
    ioerror::pending() = number;
}

void TextFile::reset()
{
    if (isOpen())
        close();
    struct stat status;
    PosixFile file = PosixFile::openRegular(m_name, O_RDONLY, status);
    if (!file.isValid())
        return fail(ioerror::fromErrno(errno));
    if (status.st_nlink > 1)
        return fail(ioerror::accessDenied);
    if (!file.lock(false))
        return fail(ioerror::fromErrno(errno));
    // Until here the descriptor belongs to the local, so each failure above closes it and leaves
    // this object closed.
    m_file = std::move(file);
    m_mode = Mode::Input;
    m_bufferPos = m_bufferEnd = 0;
    m_endOfData = false;
}

void TextFile::rewrite()
{
    // The old descriptor must go first: a flock(2) lock belongs to the open file, so this object's
    // own earlier lock would refuse the new one.
    if (isOpen())
        close();
    // No O_TRUNC: the file may only be cut once its lock is ours.
    struct stat status;
    PosixFile file = PosixFile::openRegular(m_name, O_WRONLY | O_CREAT, status);
    if (!file.isValid())
        return fail(ioerror::fromErrno(errno));
    if (isReadOnly(status) || status.st_nlink > 1)
        return fail(ioerror::accessDenied);
    if (!file.lock(true) || ftruncate(file.fd(), 0) != 0)
        return fail(ioerror::fromErrno(errno));
    m_file = std::move(file);
    m_mode = Mode::Output;
    m_bufferPos = m_bufferEnd = 0;
}

int TextFile::peek()
{
    if (m_bufferPos == m_bufferEnd) {
        if (m_endOfData)
            return endOfText;
        const ssize_t got = readBuffer();
        if (got <= 0) {
            if (got < 0)
                fail(ioerror::fromErrno(errno));
            // Set after a failed read too, so the error is reported once and the callers' loops
            // end.
            m_endOfData = true;
            return endOfText;
        }
        m_bufferPos = 0;
        m_bufferEnd = got;
    }
    const char c = m_buffer[size_t(m_bufferPos)];
    // The 0x1A is not consumed, so later calls end here again. The cast keeps byte 0xFF at 255,
    // apart from endOfText.
    return c == softEof ? endOfText : static_cast<unsigned char>(c);
}

ssize_t TextFile::readBuffer()
{
    // The file's own offset counts what is read, so the limit holds however the file was opened.
    const off_t offset = lseek(m_file.fd(), 0, SEEK_CUR);
    if (offset < 0)
        return -1;
    // With 1048500 bytes already read, 76 are left to ask for; at the limit it is 0, which peek()
    // takes as the end.
    const off_t wanted = std::min<off_t>(bufferSize, readLimit - offset);
    if (wanted <= 0)
        return 0;
    ssize_t got;
    do {
        got = ::read(m_file.fd(), m_buffer.data(), size_t(wanted));
    } while (got < 0 && errno == EINTR);
    return got;
}

int TextFile::readInteger()
{
    if (m_mode != Mode::Input) {
        fail(m_mode == Mode::Closed ? ioerror::fileNotOpen : ioerror::fileNotOpenForInput);
        return 0;
    }
    int c;
    // Line ends count as blanks here, so the number may stand on a later line.
    while ((c = peek()) != endOfText && c <= ' ')
        ++m_bufferPos;
    if (c == endOfText)
        return 0;

    QByteArray word;
    while (word.size() < maxWordLength && (c = peek()) != endOfText && c > ' ') {
        word.append(char(c));
        ++m_bufferPos;
    }
    const std::optional<qint32> value = parseInteger(word);
    if (!value) {
        fail(ioerror::invalidNumericInput);
        return 0;
    }
    return *value;
}

void TextFile::readLine()
{
    if (m_mode != Mode::Input)
        return fail(m_mode == Mode::Closed ? ioerror::fileNotOpen : ioerror::fileNotOpenForInput);
    int c;
    while ((c = peek()) != endOfText) {
        ++m_bufferPos;
        if (c == '\r') {
            // The CR is consumed before this look, which may refill the buffer when the pair is
            // split between two reads. An LF alone does not end a line.
            if (peek() == '\n')
                ++m_bufferPos;
            return;
        }
    }
}

void TextFile::write(QByteArrayView bytes)
{
    if (m_mode != Mode::Output)
        return fail(m_mode == Mode::Closed ? ioerror::fileNotOpen : ioerror::fileNotOpenForOutput);
    for (const char c : bytes) {
        // Flushed when the next byte needs room, so exactly 128 bytes stay buffered until another
        // write or close().
        if (m_bufferEnd == bufferSize)
            flushBuffer();
        m_buffer[size_t(m_bufferEnd++)] = c;
    }
}

void TextFile::flushBuffer()
{
    if (!writeAll(m_file.fd(), m_buffer.data(), m_bufferEnd))
        fail(ioerror::fromErrno(errno));
    // Emptied even when the write failed: write() stores at this index next and would otherwise
    // run past the array.
    m_bufferEnd = 0;
}

void TextFile::close()
{
    if (m_mode == Mode::Closed)
        return fail(ioerror::fileNotOpen);
    if (m_mode == Mode::Output && m_bufferEnd > 0)
        flushBuffer();
    if (!m_file.close())
        fail(ioerror::fromErrno(errno));
    m_mode = Mode::Closed;
}
