#include "app/clientmain.h"
#include "ui/frmlogin/frmlogin.h"
#include "ui/frmvideosystem/frmvideosystem.h"

int main(int argc, char *argv[])
{
    ClientWindows windows;
    windows.login = [] { return std::make_unique<FrmLogin>(); };
    windows.main = [] { return std::make_unique<FrmVideoSystem>(); };
    return ostrelMain(argc, argv, windows);
}
