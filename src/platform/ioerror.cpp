// SPDX-License-Identifier: MIT
#include "platform/ioerror.h"

#include "platform/errors.h"

#include <cerrno>

// Maps errno values to text-file error numbers and those to messages, and holds one pending number
// per thread, which check() raises as an EInOutError.
EInOutError::EInOutError(int errorCode) : Exception(ioerror::message(errorCode)), errorCode(errorCode) {}

namespace ioerror {

int fromErrno(int errnoValue)
{
    switch (errnoValue) {
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return invalidFilename;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return accessDenied;
    default:
        // An errno outside the table keeps its value: ENOSPC stays 28, which message() shows as
        // "I/O error 28".
        return errnoValue;
    }
}

QString message(int number)
{
    switch (number) {
    case fileNotFound:
        return QStringLiteral("File not found");
    case invalidFilename:
        return QStringLiteral("Invalid filename");
    case tooManyOpenFiles:
        return QStringLiteral("Too many open files");
    case accessDenied:
        return QStringLiteral("File access denied");
    case 100:
        return QStringLiteral("Read beyond end of file");
    case 101:
        return QStringLiteral("Disk full");
    case invalidNumericInput:
        return QStringLiteral("Invalid numeric input");
    default:
        return QStringLiteral("I/O error %1").arg(number);
    }
}

int &pending()
{
    // Zero means no error; the returned reference reaches only the calling thread's number.
    thread_local int number = 0;
    return number;
}

void check()
{
    // Copied because the reset below wipes the stored number; without that reset the next check()
    // would throw the same error again.
    const int number = pending();
    if (number != 0) {
        pending() = 0;
        throw EInOutError(number);
    }
}

} // namespace ioerror
