// SPDX-License-Identifier: MIT
#include "platform/cp1250.h"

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
        QTest::newRow("no-break space") << QByteArray("a\xa0" "b") << QStringLiteral("a\u00a0b");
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
        QTest::newRow("storable text is kept") << QStringLiteral("Příliš žluťoučký") << QStringLiteral("Příliš žluťoučký");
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
};

QTEST_APPLESS_MAIN(TestCp1250)
#include "tst_cp1250.moc"
