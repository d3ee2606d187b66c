/*
 * Sets the data folder before creating the application, and tears down in reverse: the
 * application, the current data protection, then the folder.
 */
#include "testapplication.h"

#include "datahome.h"

#include "ostrel/dataprotect.h"

namespace ostrel_test {

QString TestApplication::dataHome()
{
    return currentDataHome();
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
