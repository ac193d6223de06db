// SPDX-License-Identifier: MIT
#include "ui/qt/cp1250qt.h"

#include <QTest>

class TestCp1250 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyByteSurvivesRoundTrip()
    {
        QByteArray all;
        for (int byte = 0; byte < 256; ++byte)
            all.append(char(byte));
        const QString text = cp1250::decode(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(cp1250::encode(text), all);
    }

    void decodesCzechLetters_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("háčky a čárky") << QByteArray("\x9e\x9d\xe8\xf9\xf2\xec\xe1\xed\xe9\xfa\xfd\xf3\xef\xf8\x8a\xc8")
                                       << QStringLiteral("žťčůňěáíéúýóďřŠČ");
        QTest::newRow("euro and dashes") << QByteArray("\x80\x96\x97\x84\x93") << QStringLiteral("€–—„“");
        QTest::newRow("undefined bytes keep their number")
            << QByteArray("\x81\x83\x88\x90\x98") << QStringLiteral("\u0081\u0083\u0088\u0090\u0098");
        QTest::newRow("no-break space") << QByteArray("a\xa0"
                                                      "b")
                                        << QStringLiteral("a\u00a0b");
    }

    void decodesCzechLetters()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(cp1250::decode(bytes), text);
        QCOMPARE(cp1250::encode(text), bytes);
    }

    void unstorableCharactersBecomeQuestionMarks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("storable text is kept")
            << QStringLiteral("Příliš žluťoučký") << QStringLiteral("Příliš žluťoučký");
        QTest::newRow("Cyrillic") << QStringLiteral("aЖb") << QStringLiteral("a?b");
        QTest::newRow("emoji outside the BMP is one character") << QStringLiteral("a😀b") << QStringLiteral("a?b");
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << QStringLiteral("?");
        QTest::newRow("German sharp s is storable, Polish ł too") << QStringLiteral("ßł") << QStringLiteral("ßł");
        QTest::newRow("French œ is not") << QStringLiteral("œ") << QStringLiteral("?");
    }

    void unstorableCharactersBecomeQuestionMarks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(cp1250::restrictToRepertoire(typed), kept);
    }

    // A text comes out the same as its characters taken one by one, wherever an odd character
    // stands, at either end included.
    void wholeTextEqualsCharacterByCharacter_data()
    {
        QTest::addColumn<QString>("text");
        const QString filler = QStringLiteral("Zítra v 8:00 porada v zasedačce, příliš žluťoučký kůň");
        const QList<std::pair<const char *, QString>> odd = {
            {"unstorable", QStringLiteral("Ж")},
            {"pair", QStringLiteral("😀")},
            {"lone high surrogate", QString(QChar(0xd83d))},
            {"lone low surrogate", QString(QChar(0xde00))},
            {"NUL", QString(QChar(u'\0'))},
            {"highest mapped", QStringLiteral("™")},
            {"above it", QStringLiteral("\u2123")},
        };
        for (const auto &[name, character] : odd) {
            for (int at = 0; at <= 34; ++at) {
                QString text = filler.left(at) + character + filler.mid(at);
                QTest::addRow("%s at %d", name, at) << text;
            }
        }
        QString all;
        for (char16_t unit = 1; unit < 0x2200; ++unit)
            all.append(QChar(unit));
        QTest::newRow("every unit up to U+2200 but surrogates") << all;
    }

    void wholeTextEqualsCharacterByCharacter()
    {
        QFETCH(QString, text);
        QByteArray encoded;
        QString restricted;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype length =
                text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
            const QString character = text.mid(i, length);
            encoded += cp1250::encode(character);
            restricted += cp1250::restrictToRepertoire(character);
            i += length - 1;
        }
        QCOMPARE(cp1250::encode(text), encoded);
        QCOMPARE(cp1250::restrictToRepertoire(text), restricted);
        QString decoded;
        for (const char byte : encoded)
            decoded += cp1250::decode(QByteArrayView(&byte, 1));
        QCOMPARE(cp1250::decode(encoded), decoded);
        QCOMPARE(decoded, restricted);
    }
};

QTEST_APPLESS_MAIN(TestCp1250)
#include "tst_cp1250.moc"
