// SPDX-License-Identifier: MIT
#include "storage/formfiles.h"

#include "storage/settingfile.h"

// Forwards each call with its arguments unchanged and catches nothing, so an exception from the
// note file or the setting file functions reaches the caller as thrown.
WorkingFolderFiles::WorkingFolderFiles() : m_noteFile(notefile::fileName) {}

std::string WorkingFolderFiles::loadNote(std::size_t readLimit)
{
    return m_noteFile.load(readLimit);
}

void WorkingFolderFiles::saveNote(std::string_view bytes)
{
    m_noteFile.save(bytes);
}

int WorkingFolderFiles::readAutoCloseFlag()
{
    return settingfile::readFlag();
}

void WorkingFolderFiles::writeAutoCloseFlag(bool ticked)
{
    settingfile::writeFlag(ticked);
}
