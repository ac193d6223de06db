// SPDX-License-Identifier: MIT
// The floor for any Qt Widgets program: one window with one label showing the note's bytes, as
// large as KavorinLumex's window, so that both pay for the same backing store (1.1 MiB).
// Usage: bareqt [FILE]

#include <QApplication>
#include <QFile>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QString text = QStringLiteral("bare Qt window");
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromLatin1(file.readAll());
    }
    QLabel label(text);
    label.setWindowTitle(QStringLiteral("bareqt"));
    label.resize(632, 450);
    label.show();
    return application.exec();
}
