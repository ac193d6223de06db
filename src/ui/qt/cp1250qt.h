// SPDX-License-Identifier: MIT
#pragma once

#include "core/cp1250.h"

#include <QByteArray>
#include <QString>

#include <string_view>

// The core's Windows-1250 codec on Qt's strings, writing straight into them.
namespace cp1250 {

QString decode(QByteArrayView bytes);

QByteArray encode(QStringView text);

// restrictToRepertoire - the text with every character the code page cannot store replaced by
// "?"; a text that has none comes back as it is, without a copy.
QString restrictToRepertoire(const QString &text);

// isStorable - whether the code page stores every character of the text (NUL included).
bool isStorable(QStringView text);

} // namespace cp1250

// The same characters seen as the core sees them, and back.
inline std::u16string_view utf16View(QStringView text)
{
    return {text.utf16(), std::size_t(text.size())};
}

inline QString toQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}
