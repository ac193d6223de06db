// SPDX-License-Identifier: MIT
#pragma once

#include "platform/posixfile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The note file: the note's bytes and nothing else, Windows-1250, any line breaks on reading
// and CR LF on writing.
namespace notefile {

inline const QString fileName = QStringLiteral("kavor_l.dat");

// normalizeLineBreaks - CR LF, lone CR and lone LF each become one CR LF (LF CR is two breaks).
// A text that has only CR LF already is given back as it is, without a copy.
QByteArray normalizeLineBreaks(QByteArray bytes);

} // namespace notefile

// One note file, found once: its first load or save settles where it really is (see locate())
// and keeps that folder open, and every later load and save goes through that folder and name,
// never looking the path up again. A name that someone swaps for a link meanwhile is refused by a
// load and replaced by a save, never followed.
class NoteFile
{
public:
    explicit NoteFile(QString path);

    // load - reads an existing regular note file under an exclusive lock: its bytes, every line
    // break CR LF. Throws EFOpenError (missing, unreadable, locked, not a regular file, a refused
    // link, read short). Reads no more than readLimit + 1 bytes: the rest cannot matter to a
    // reader that keeps at most readLimit bytes up to the first NUL, as the memo does.
    QByteArray load(qsizetype readLimit);

    // save - replaces the note with these bytes so that a failure at any point leaves the
    // previous note whole, and a save that returns is on the disk. The new text goes to a new
    // file in the note's folder, which gets the note's owner, group, extended attributes, ACL
    // and mode, and is synced and renamed over the name; then the folder is synced. A note that
    // a new file cannot stand in for (one with other names in a folder only this user writes,
    // another user's note, a mount point) or whose folder takes no new file is rewritten in its
    // own file, the old text written back if that fails.
    // Throws EFCreateError (read-only, locked, not a regular file, a refused link, access that
    // cannot be kept, nowhere to write) or EWriteError (a write, a sync or the rename failed).
    void save(QByteArrayView bytes);

private:
    // The settled place, settling it first where it is not yet; nullptr (errno set) when the
    // path cannot be followed, which settles nothing.
    const FilePlace *place();

    QString m_path;
    QString m_name;
    std::optional<FilePlace> m_place;
};
