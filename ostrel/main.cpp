#include "app/clientmain.h"
#include "ui/frmlogin/frmlogin.h"

int main(int argc, char *argv[])
{
    // The main window is filled in as it arrives.
    ClientWindows windows;
    windows.login = [] { return std::make_unique<FrmLogin>(); };
    return ostrelMain(argc, argv, windows);
}
