#pragma once

#include <QByteArray>
#include <QString>

// The note file: the note's bytes and nothing else, Windows-1250, any line breaks on reading
// and CR LF on writing.
namespace notefile {

inline const QString fileName = QStringLiteral("kavor_l.dat");

// normalizeLineBreaks - CR LF, lone CR and lone LF each become one CR LF (LF CR is two breaks).
QByteArray normalizeLineBreaks(QByteArrayView bytes);

// load - reads an existing note file whole under an exclusive lock: its bytes with every line
// break CR LF, cut at the first NUL. Throws EFOpenError (missing, unreadable, locked, a
// directory, read short) or EInvalidOperation when the file is bigger than maxBytes.
QByteArray load(const QString &path, qsizetype maxBytes);

// save - replaces the note with these bytes so that a failure at any point leaves the previous
// note whole: written to a new file beside it and renamed over it, keeping its permissions and
// writing through a symbolic link. Throws EFCreateError (read-only, locked, directory not
// writable) or EWriteError (the write or the commit failed).
void save(const QString &path, QByteArrayView bytes);

} // namespace notefile
