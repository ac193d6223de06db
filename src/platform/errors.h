// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <exception>

// The failures a handler can raise. Each carries the exact message the error box shows;
// the box adds the full stop, not the message.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// Names that take a file name put it where the message has %s.
struct EFOpenError : Exception
{
    explicit EFOpenError(const QString &fileName) : Exception(QStringLiteral("Cannot open file %1").arg(fileName)) {}
};

struct EFCreateError : Exception
{
    explicit EFCreateError(const QString &fileName) : Exception(QStringLiteral("Cannot create file %1").arg(fileName))
    {
    }
};

struct EWriteError : Exception
{
    EWriteError() : Exception(QStringLiteral("Stream write error")) {}
};

struct EInvalidOperation : Exception
{
    using Exception::Exception;
};

struct EOutOfResources : Exception
{
    using Exception::Exception;
};

// A text-file failure; its number decides the message (see ioerror.h).
struct EInOutError : Exception
{
    explicit EInOutError(int errorCode);
    const int errorCode;
};
