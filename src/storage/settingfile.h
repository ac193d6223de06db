// SPDX-License-Identifier: MIT
#pragma once

// The setting file: one line holding the auto-close flag, read at start and rewritten from the
// check box. Each call opens a text file of its own and releases it before it returns, and stops
// at the first check that finds an I/O error.
namespace settingfile {

inline constexpr char fileName[] = "Kavor_l.vyp";

// readFlag - opens the file, reads the flag and the rest of its line, and closes it, checking
// after each step. Throws EInOutError; the file is never left open.
int readFlag();

// writeFlag - creates the file or cuts it to zero, writes "1" or "0" with CR LF, and closes it,
// checking after each step. Throws EInOutError; a failed close can leave the file empty.
void writeFlag(bool ticked);

} // namespace settingfile
