#include "app/clientmain.h"

int main(int argc, char *argv[])
{
    // The login dialog and the main window are filled in as they arrive.
    ClientWindows windows;
    return ostrelMain(argc, argv, windows);
}
