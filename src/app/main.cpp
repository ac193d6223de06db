#include "platform/application.h"
#include "platform/controls.h"
#include "ui/unit1.h"

int main(int argc, char *argv[])
{
    Application::prepareProcess();
    Application application(argc, argv);
    new TForm1; // lives until the immediate exit; Form1 refers to it
    controls::placeCentred(Form1);
    Form1->show();
    Application::run();
}
