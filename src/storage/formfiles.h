// SPDX-License-Identifier: MIT
#pragma once

#include "core/formview.h"
#include "storage/notefile.h"

// The form's two files, "kavor_l.dat" and "Kavor_l.vyp", in the working folder: the note file
// found once, at its first load or save, and kept; the setting file opened and closed anew in
// every call. Both front ends hand this to their TForm1.
class WorkingFolderFiles : public FormFiles
{
public:
    WorkingFolderFiles();

    std::string loadNote(std::size_t readLimit) override;
    void saveNote(std::string_view bytes) override;
    int readAutoCloseFlag() override;
    void writeAutoCloseFlag(bool ticked) override;

private:
    NoteFile m_noteFile;
};
