// SPDX-License-Identifier: MIT
#include "ui/qt/application.h"
#include "ui/qt/controls.h"
#include "ui/qt/mainwindow.h"
#include "ui/qt/program.h"

// The program reads no command line: Qt gets the command's name and nothing else.
int main()
{
    Application::prepareProcess();
    Application::nameProgram();
    Application application(program::command);
    auto *window = new MainWindow; // lives until the immediate exit
    controls::placeCentred(window);
    controls::redrawWhenFirstActive(window);
    window->show();
    Application::run();
}
