// SPDX-License-Identifier: MIT
#include "platform/application.h"
#include "platform/controls.h"
#include "ui/program.h"
#include "ui/unit1.h"

// The program reads no command line: Qt gets the command's name and nothing else.
int main()
{
    Application::prepareProcess();
    Application::setApplicationName(QString::fromLatin1(program::name));
    Application::setApplicationVersion(QString::fromLatin1(program::version));
    Application::setDesktopFileName(QString::fromLatin1(program::desktopFileName));
    Application application(program::command);
    new TForm1; // lives until the immediate exit; Form1 refers to it
    controls::placeCentred(Form1);
    controls::redrawWhenFirstActive(Form1);
    Form1->show();
    Application::run();
}
