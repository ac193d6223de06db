// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The one Windows-1250 codec of the program: lossless for every byte, "?" for what it cannot store.
namespace cp1250 {

// decode - one character per byte, every byte 0x00-0xFF included.
QString decode(QByteArrayView bytes);

// encode - one byte per character; a character outside the code page becomes "?".
QByteArray encode(QStringView text);

// appendEncoded - encode(text) appended to bytes, which grow in place where their capacity allows.
void appendEncoded(QStringView text, QByteArray &bytes);

// restrictToRepertoire - the text with every character that the code page cannot store replaced
// by "?" (one per code point, so a character outside the BMP gives one "?").
QString restrictToRepertoire(const QString &text);

} // namespace cp1250
