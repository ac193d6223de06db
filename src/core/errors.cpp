// SPDX-License-Identifier: MIT
#include "core/errors.h"

#include <new>

EFOpenError::EFOpenError(std::string_view fileName) : Exception("Cannot open file " + std::string(fileName)) {}

EFCreateError::EFCreateError(std::string_view fileName) : Exception("Cannot create file " + std::string(fileName)) {}

EWriteError::EWriteError() : Exception("Stream write error") {}

EInOutError::EInOutError(int errorCode) : Exception(ioerror::message(errorCode)), errorCode(errorCode) {}

std::string errorBoxText(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

std::string failureMessage(const std::exception &failure)
{
    if (const auto *own = dynamic_cast<const Exception *>(&failure))
        return own->message();
    if (dynamic_cast<const std::bad_alloc *>(&failure))
        return "Out of memory";
    return failure.what();
}

namespace ioerror {

std::string message(int number)
{
    switch (number) {
    case fileNotFound:
        return "File not found";
    case invalidFilename:
        return "Invalid filename";
    case tooManyOpenFiles:
        return "Too many open files";
    case accessDenied:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case invalidNumericInput:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(number);
    }
}

int &pending()
{
    thread_local int number = 0;
    return number;
}

void check()
{
    const int number = pending();
    if (number != 0) {
        pending() = 0;
        throw EInOutError(number);
    }
}

} // namespace ioerror
