// SPDX-License-Identifier: MIT
#include "storage/textfile.h"

#include "core/errors.h"

namespace {

void fail(int number)
{
    ioerror::pending() = number;
}

} // namespace

std::ptrdiff_t TextFile::Source::read(char *buffer, std::size_t size, int &error)
{
    return file.read(buffer, size, error);
}

void TextFile::assign(std::string name)
{
    if (isOpen()) {
        m_file.close(); // rebinding releases the old file; nothing of it is kept
        m_mode = Mode::Closed;
        m_input.reset();
    }
    m_name = std::move(name);
}

void TextFile::reset()
{
    if (isOpen())
        close();
    if (const int error = m_file.openForReading(m_name))
        return fail(error);
    m_mode = Mode::Input;
    m_input.emplace(m_source);
}

void TextFile::rewrite()
{
    if (isOpen())
        close();
    if (const int error = m_file.openForWriting(m_name))
        return fail(error);
    m_mode = Mode::Output;
    m_bufferEnd = 0;
}

bool TextFile::isOpenFor(Mode mode, int otherModeError)
{
    if (m_mode == mode)
        return true;
    fail(m_mode == Mode::Closed ? ioerror::fileNotOpen : otherModeError);
    return false;
}

int TextFile::readInteger()
{
    if (!isOpenFor(Mode::Input, ioerror::fileNotOpenForInput))
        return 0;
    return m_input->readInteger();
}

void TextFile::readLine()
{
    if (isOpenFor(Mode::Input, ioerror::fileNotOpenForInput))
        m_input->readLine();
}

void TextFile::write(std::string_view bytes)
{
    if (!isOpenFor(Mode::Output, ioerror::fileNotOpenForOutput))
        return;
    for (const char c : bytes) {
        if (m_bufferEnd == bufferSize)
            flushBuffer();
        m_buffer[m_bufferEnd++] = c;
    }
}

void TextFile::flushBuffer()
{
    if (const int error = m_file.write(std::string_view(m_buffer.data(), m_bufferEnd)))
        fail(error);
    m_bufferEnd = 0;
}

void TextFile::close()
{
    if (m_mode == Mode::Closed)
        return fail(ioerror::fileNotOpen);
    if (m_mode == Mode::Output && m_bufferEnd > 0)
        flushBuffer();
    if (const int error = m_file.close())
        fail(error);
    m_mode = Mode::Closed;
    m_input.reset();
}
