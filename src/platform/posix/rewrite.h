// SPDX-License-Identifier: MIT
#pragma once

#include "platform/posix/posixfile.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

// The note rewritten in its own file, where a new file cannot stand in for it, made as safe as
// the replacement: before the note's first byte is touched, a copy of the old text (core's
// rewritecopy format) is written, synced, and its folder synced, beside the note where the folder
// takes a new file, else in the user's state folder ($XDG_STATE_HOME/kavorinlumex, by default
// ~/.local/state/kavorinlumex). It is removed once the new text is on the disk. The next load or
// save of that note finishes what a cut-off rewrite left: the new text whole keeps, anything
// else gets the old text back.

enum class Rewritten {
    Done,
    CannotCreate, // nothing written: the note too large, not writable, or no copy could be made
    WriteFailed,  // a write or a sync failed; the old text is back, or its copy waits for the next load
};

// rewriteInPlace - writes bytes over the regular file note (open, locked and checked, at place)
// through a descriptor of its own, with the copy's protection.
Rewritten rewriteInPlace(const FilePlace &place, int note, const struct stat &status, std::string_view bytes);

// finishUnfinishedRewrite - settles a rewrite of this note that was cut off: a copy of it that
// can be trusted (a regular file with one name, the user's or the note's owner's, no wider in
// access than the note) is removed where the note holds the old or the new text whole, else its
// old text is written back and it is removed. True, with oldText set, where the note cannot be
// written: the old text is what a load gives. Copies of other files, and untrusted ones, are
// left alone.
bool finishUnfinishedRewrite(const FilePlace &place, int note, const struct stat &status, std::string &oldText);
