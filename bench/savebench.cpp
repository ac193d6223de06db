// SPDX-License-Identifier: MIT
// Times the note's way through the real handlers: Button2Click loading a note into the window
// (or refusing it), Button1Click saving it, and Button2Click again on the note just saved (Storno
// with nothing changed), in a scratch directory, on no screen.
// Usage: savebench NOTE [RUNS]   prints "FIRST_LOAD_MS FIRST_SAVE_MS FIRST_STORNO_MS LOAD_MS
// SAVE_MS STORNO_MS PEAK_MIB" (the first round, then medians of all, then the process's peak
// resident memory), or "refused FIRST_MS MEDIAN_MS PEAK_MIB" when the note is refused.

#include "core/errors.h"
#include "core/texts.h"
#include "ui/qt/application.h"
#include "ui/qt/cp1250qt.h"
#include "ui/qt/glyphbutton.h"
#include "ui/qt/mainwindow.h"
#include "ui/qt/memo.h"
#include "ui/qt/program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// VmHWM of this process, in MiB.
double peakMebibytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    }
    return 0;
}

template <typename Handler> double milliseconds(Handler &&handler)
{
    QElapsedTimer timer;
    timer.start();
    handler();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: savebench NOTE [RUNS]\n");
        return 2;
    }
    const QString note = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Application::prepareProcess(); // as the program's process is
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application::setApplicationName(toQString(texts::applicationTitle));
    Application application(program::command);

    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir::setCurrent(scratch.path()))
        return 2;
    QFile small(QStringLiteral("kavor_l.dat"));
    QFile setting(QStringLiteral("Kavor_l.vyp"));
    if (!small.open(QIODevice::WriteOnly) || small.write("note\r\n") != 6 || !setting.open(QIODevice::WriteOnly) ||
        setting.write("0\r\n") != 3)
        return 2;
    small.close();
    setting.close();
    MainWindow form; // the handlers run unguarded through Form1, so that a refusal is seen

    // The first round is what a user meets after the start; the later ones find the process's
    // buffers in place.
    std::vector<double> loads, saves, stornos, refusals;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(QStringLiteral("kavor_l.dat"));
        if (!QFile::copy(note, QStringLiteral("kavor_l.dat")))
            return 2;
        form.Memo1->clear();
        bool refused = false;
        const double load = milliseconds([&] {
            try {
                Form1->Button2Click(form.Button2);
            } catch (const EInvalidOperation &) {
                refused = true;
            }
        });
        if (refused) {
            refusals.push_back(load);
            continue;
        }
        loads.push_back(load);
        Form1->BitBtn2Click(form.BitBtn2);
        saves.push_back(milliseconds([&] { Form1->Button1Click(form.Button1); }));
        Form1->BitBtn2Click(form.BitBtn2);
        stornos.push_back(milliseconds([&] { Form1->Button2Click(form.Button2); }));
    }
    if (!refusals.empty())
        std::printf("refused %.2f %.2f %.1f\n", refusals.front(), median(refusals), peakMebibytes());
    else
        std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", loads.front(), saves.front(), stornos.front(),
                    median(loads), median(saves), median(stornos), peakMebibytes());
    return 0;
}
