#include "app/clientmain.h"

int main(int argc, char *argv[])
{
    // The login dialog and the main window join together: a login that
    // leads to no window would leave the program running with nothing shown.
    ClientWindows windows;
    return ostrelMain(argc, argv, windows);
}
