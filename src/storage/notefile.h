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
// note whole, and a save that returns is on the disk. Where the note really is is settled once
// (see locate()); the new text goes to a new file in that folder, which gets the note's owner,
// group, extended attributes, ACL and mode, and is synced and renamed over the name; then the
// folder is synced. A note that a new file cannot stand in for (one with other names in a folder
// only this user writes, another user's note, a mount point) or whose folder takes no new file
// is rewritten in its own file, the old text written back if that fails.
// Throws EFCreateError (read-only, locked, not a regular file, a refused link, access that
// cannot be kept, nowhere to write) or EWriteError (a write, a sync or the rename failed).
void save(const QString &path, QByteArrayView bytes);

} // namespace notefile
