#include "app/daemonmain.h"

int main(int argc, char *argv[])
{
    return ostrelDaemonMain(argc, argv);
}
