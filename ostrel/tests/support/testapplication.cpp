#include "testapplication.h"

#include "ostrel/dataprotect.h"

namespace ostrel_test {

namespace {
QString currentDataHome;
}

void useDataHome(const QString &dataHome)
{
    currentDataHome = dataHome;
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    ostrel::dataprotect::resetCurrent();
}

QString TestApplication::dataHome()
{
    return currentDataHome;
}

void TestApplication::SetUp()
{
    data = std::make_unique<QTemporaryDir>();
    useDataHome(data->path());
    app = std::make_unique<QCoreApplication>(argc, argv);
}

void TestApplication::TearDown()
{
    app.reset();
    ostrel::dataprotect::resetCurrent();
    data.reset();
}

}  // namespace ostrel_test
