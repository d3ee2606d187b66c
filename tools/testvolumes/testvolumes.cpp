#include "testvolumes.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

const char ChildName[] = "testvolumes";

}  // namespace

namespace testvolumes {

helpertest::ChildResult runCase(const QStringList &volumes, const QString &suiteAndTest, int timeoutMs)
{
    QTemporaryDir folder;
    QStringList args{QStringLiteral("-b"), folder.path()};
    for (const QString &volume : volumes) {
        args << QStringLiteral("-v") << volume;
    }
    args << QStringLiteral("--") << helpertest::selfExe() << helpertest::childArgs(suiteAndTest);
    return helpertest::runProcess(QStringLiteral(TESTVOLUMES_SCRIPT), args, helpertest::childEnvironment(ChildName),
                                  QString(), timeoutMs);
}

bool inside()
{
    return helpertest::isChild(ChildName) && !base().isEmpty();
}

QString base()
{
    return qEnvironmentVariable("TESTVOLUMES_BASE");
}

QString volume(const QString &name)
{
    return base() + QLatin1Char('/') + name;
}

}  // namespace testvolumes
