// SPDX-License-Identifier: MIT
#include "ui/qt/cp1250qt.h"

namespace cp1250 {

QString decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    decode(std::string_view(bytes.data(), std::size_t(bytes.size())), reinterpret_cast<char16_t *>(text.data()));
    return text;
}

QByteArray encode(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    bytes.truncate(qsizetype(encode(utf16View(text), bytes.data())));
    return bytes;
}

bool isStorable(QStringView text)
{
    for (const QChar c : text) {
        if (toByte(c.unicode()) == 0 && c.unicode() != 0)
            return false;
    }
    return true;
}

QString restrictToRepertoire(const QString &text)
{
    if (isStorable(text))
        return text;
    QString restricted(text.size(), Qt::Uninitialized);
    restricted.truncate(
        qsizetype(restrictToRepertoire(utf16View(text), reinterpret_cast<char16_t *>(restricted.data()))));
    return restricted;
}

} // namespace cp1250
