#pragma once

#include <QString>

class TextFile;

// The setting file: one line holding the auto-close flag.
namespace settingfile {

inline const QString fileName = QStringLiteral("Kavor_l.vyp");

// readFlag - opens the file, reads the flag and the rest of its line, and closes it, checking
// after each step. Throws EInOutError; the file is never left open.
int readFlag(TextFile &file);

} // namespace settingfile
