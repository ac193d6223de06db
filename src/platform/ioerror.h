// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The one place where a Linux errno becomes a text-file error number, and a number its message.
namespace ioerror {

inline constexpr int fileNotFound = 2;
inline constexpr int invalidFilename = 3;
inline constexpr int tooManyOpenFiles = 4;
inline constexpr int accessDenied = 5;
inline constexpr int fileNotOpen = 103;
inline constexpr int fileNotOpenForInput = 104;
inline constexpr int fileNotOpenForOutput = 105;
inline constexpr int invalidNumericInput = 106;

// fromErrno - the number for a failed system call's errno: the table's cause where it names one,
// otherwise the errno itself (a full disk is 28, a lock held elsewhere 11).
int fromErrno(int errnoValue);

// message - the text an EInOutError with this number shows, without a full stop.
QString message(int number);

// The pending error of the calling thread: failing text-file steps set it, only check() clears it.
int &pending();

// check - throws EInOutError when an error is pending, clearing it first.
void check();

} // namespace ioerror
