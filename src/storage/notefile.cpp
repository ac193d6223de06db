// SPDX-License-Identifier: MIT
#include "storage/notefile.h"

#include "core/errors.h"
#include "core/linebreaks.h"

NoteFile::NoteFile(std::string path) : m_file(path), m_name(path.substr(path.rfind('/') + 1)) {}

std::string NoteFile::load(std::size_t readLimit)
{
    std::string bytes;
    if (!m_file.read(readLimit + 1, bytes))
        throw EFOpenError(m_name);
    return linebreaks::normalize(std::move(bytes));
}

void NoteFile::save(std::string_view bytes)
{
    switch (m_file.save(bytes)) {
    case fileseam::NotePlace::Saved::Yes:
        return;
    case fileseam::NotePlace::Saved::CannotCreate:
        throw EFCreateError(m_name);
    case fileseam::NotePlace::Saved::WriteFailed:
        throw EWriteError();
    }
}
