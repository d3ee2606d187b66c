#include "buildversion.h"

QString buildVersion()
{
    return QStringLiteral(OSTREL_BUILD_VERSION);
}
