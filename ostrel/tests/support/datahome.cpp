#include "datahome.h"

#include "ostrel/dataprotect.h"

namespace ostrel_test {

namespace {

QString &dataHomeFolder()
{
    static QString folder;
    return folder;
}

}  // namespace

void useDataHome(const QString &dataHome)
{
    dataHomeFolder() = dataHome;
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    ostrel::dataprotect::resetCurrent();
}

QString currentDataHome()
{
    return dataHomeFolder();
}

}  // namespace ostrel_test
