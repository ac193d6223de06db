// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The note file: the note's bytes and nothing else, Windows-1250, any line breaks on reading
// and CR LF on writing.
namespace notefile {

inline const QString fileName = QStringLiteral("kavor_l.dat");

// normalizeLineBreaks - CR LF, lone CR and lone LF each become one CR LF (LF CR is two breaks).
// A text that has only CR LF already is given back as it is, without a copy.
QByteArray normalizeLineBreaks(QByteArray bytes);

// load - reads an existing regular note file under an exclusive lock: its bytes, every line
// break CR LF. Throws EFOpenError (missing, unreadable, locked, not a regular file, read short).
// Reads no more than readLimit + 1 bytes: the rest cannot matter to a reader that keeps at most
// readLimit bytes up to the first NUL, as the memo does.
QByteArray load(const QString &path, qsizetype readLimit);

// save - replaces the note with these bytes so that a failure at any point leaves the previous
// note whole: written to a new file beside it and renamed over it, keeping its permissions,
// owner and group (as far as the system lets this user), and writing through a symbolic link.
// Throws EFCreateError (read-only, locked, not a regular file, directory not writable) or
// EWriteError (the write, the sync or the rename failed).
void save(const QString &path, QByteArrayView bytes);

} // namespace notefile
