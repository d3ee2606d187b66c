#include "testvolumes.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

void expectCasePasses(const QStringList &volumes, const QString &suiteAndTest, int timeoutMs)
{
    const helpertest::ChildResult child = runCase(volumes, suiteAndTest, timeoutMs);
    ASSERT_TRUE(child.finished) << child.output.constData();
    if (child.exitCode == 77) {
        GTEST_SKIP() << "no private tmpfs volumes here: " << child.output.constData();
    }
    EXPECT_EQ(child.exitCode, 0) << child.output.constData();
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
