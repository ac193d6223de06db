// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <string>
#include <string_view>

// The failures a handler can raise. Each carries the exact message the error box shows (UTF-8);
// the box adds the full stop, not the message.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}
    const std::string &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// Names that take a file name put it where the message has %s.
struct EFOpenError : Exception
{
    explicit EFOpenError(std::string_view fileName);
};

struct EFCreateError : Exception
{
    explicit EFCreateError(std::string_view fileName);
};

struct EWriteError : Exception
{
    EWriteError();
};

struct EInvalidOperation : Exception
{
    using Exception::Exception;
};

struct EOutOfResources : Exception
{
    using Exception::Exception;
};

// A text-file failure; its number decides the message (ioerror::message).
struct EInOutError : Exception
{
    explicit EInOutError(int errorCode);
    const int errorCode;
};

// errorBoxText - what the error box shows for a failure's message: the message with a full stop
// appended when it is not empty and its last character's code is above that of "." (for UTF-8,
// every byte of a character beyond ASCII is).
std::string errorBoxText(std::string message);

// failureMessage - what a failure that ended a handler says in the error box, before the full
// stop: our own failures their message, running out of memory "Out of memory", any other what().
std::string failureMessage(const std::exception &failure);

// The text-file layer's error numbers: the system's own below 100, the layer's from 100 up.
namespace ioerror {

inline constexpr int fileNotFound = 2;
inline constexpr int invalidFilename = 3;
inline constexpr int tooManyOpenFiles = 4;
inline constexpr int accessDenied = 5;
inline constexpr int fileNotOpen = 103;
inline constexpr int fileNotOpenForInput = 104;
inline constexpr int fileNotOpenForOutput = 105;
inline constexpr int invalidNumericInput = 106;

// message - the text an EInOutError with this number shows, without a full stop.
std::string message(int number);

// The pending error of the calling thread: failing text-file steps set it, only check() clears it.
int &pending();

// check - throws EInOutError when an error is pending, clearing it first.
void check();

} // namespace ioerror
