// SPDX-License-Identifier: MIT
#include "ui/qt/application.h"
#include "ui/qt/controls.h"
#include "ui/qt/program.h"
#include "ui/qt/unit1.h"

// The program reads no command line: Qt gets the command's name and nothing else.
int main()
{
    Application::prepareProcess();
    Application::nameProgram();
    Application application(program::command);
    new TForm1; // lives until the immediate exit; Form1 refers to it
    controls::placeCentred(Form1);
    controls::redrawWhenFirstActive(Form1);
    Form1->show();
    Application::run();
}
