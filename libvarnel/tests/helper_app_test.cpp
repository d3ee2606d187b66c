// Application set-up, identity, run logs and the single-instance check.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>

#include <memory>

#include <unistd.h>

#include "helper/quihelper.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"

namespace {

// Declared first: it must run before anything creates the application object.
TEST(InitMain, SetsAttributesOnlyBeforeTheApplicationExists)
{
    if (QCoreApplication::instance()) {
        GTEST_SKIP() << "the application object already exists (tests reordered)";
    }
    QUIHelper::initMain(true, false, true);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling));
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_UseOpenGLES));
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_Use96Dpi));
    EXPECT_EQ(QGuiApplication::highDpiScaleFactorRoundingPolicy(),
              Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    EXPECT_TRUE(QGuiApplication::desktopSettingsAware());

    helpertest::ensureApp();
    QUIHelper::initMain(false, true, false);
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_UseOpenGLES));
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_Use96Dpi));
    EXPECT_TRUE(QGuiApplication::desktopSettingsAware());
}

// ---- program name, seen by copies of this program under other names ----

const char kNameChild[] = "appname";

TEST(AppChild, DISABLED_PrintName)
{
    ASSERT_TRUE(helpertest::isChild(kNameChild));
    helpertest::ensureApp();
    printf("APPNAME=[%s]\n", qPrintable(QUIHelper::appName()));
}

TEST(AppName, CutsAtTheFirstDotAndDropsTheArchitectureTag)
{
    struct Row {
        const char *file;
        const char *expected;
    };
    const Row rows[] = {
        {"tool.new", "tool"},
        {"Ostrel", "Ostrel"},
        {"x_armeabi-v7a", "x"},
        {"y_armeabi-v7a.bin", "y"},
    };
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/appname-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = helpertest::childEnvironment(kNameChild);
    for (const Row &row : rows) {
        const QString program = helpertest::copySelf(dir.path(), QString::fromLatin1(row.file));
        ASSERT_FALSE(program.isEmpty());
        const helpertest::ChildResult child =
            helpertest::runChild(program, QStringLiteral("AppChild.DISABLED_PrintName"), env);
        ASSERT_EQ(child.exitCode, 0) << child.output.constData();
        EXPECT_TRUE(child.output.contains(QByteArray("APPNAME=[") + row.expected + "]"))
            << row.file << ": " << child.output.constData();
        QFile::remove(program);
    }
}

TEST(AppName, IsTheRunningProgramsName)
{
    helpertest::ensureApp();
    EXPECT_EQ(QUIHelper::appName(), QStringLiteral("varnel_helper_app_test"));
}

// ---- run logs ----

class RunLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        folder = QStringLiteral("runlog-") + QUIHelper::getUuid();
        path = QUIHelper::appPath() + QLatin1Char('/') + folder;
        ASSERT_TRUE(QDir().mkpath(path));
        month = QDate::currentDate().toString(QStringLiteral("yyyyMM"));
    }
    void TearDown() override { QDir(path).removeRecursively(); }

    QString logFile(const char *kind) const
    {
        return QStringLiteral("%1/%2_%3_%4.txt").arg(path, QUIHelper::appName(), QLatin1String(kind), month);
    }

    static QByteArray read(const QString &file) { return helpertest::readFile(file); }

    QString folder, path, month;
};

TEST_F(RunLogTest, InfoLinesAreAppendedInTheFormat)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QUIHelper::writeInfo(QStringLiteral("first line"), true, folder);
    QUIHelper::writeInfo(QStringLiteral("second"), true, folder);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    if (QDate::currentDate().toString(QStringLiteral("yyyyMM")) != month) {
        GTEST_SKIP() << "the month changed during the test";
    }

    const QByteArray content = read(logFile("runinfo"));
    const QRegularExpression format(QStringLiteral(
        "^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)  first line\\r\\n(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)  second\\r\\n$"));
    const QRegularExpressionMatch match = format.match(QString::fromLatin1(content));
    ASSERT_TRUE(match.hasMatch()) << content.toStdString();
    for (int i = 1; i <= 2; ++i) {
        const QDateTime stamp = QDateTime::fromString(match.captured(i), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after) << match.captured(i).toStdString();
    }
    EXPECT_FALSE(QFile::exists(logFile("runerror")));
}

TEST_F(RunLogTest, ErrorLinesGoToTheErrorLogInTheLocaleEncoding)
{
    QUIHelper::setCode(true);
    QUIHelper::writeError(QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87 text"), true, folder);
    const QByteArray content = read(logFile("runerror"));
    EXPECT_TRUE(content.endsWith("  \xe4\xb8\xad\xe6\x96\x87 text\r\n")) << content.toStdString();
    EXPECT_EQ(content.size(), 19 + 2 + 11 + 2);
    EXPECT_FALSE(QFile::exists(logFile("runinfo")));
}

TEST_F(RunLogTest, FlagFalseWritesNothing)
{
    QUIHelper::writeInfo(QStringLiteral("x"), false, folder);
    QUIHelper::writeError(QStringLiteral("x"), false, folder);
    EXPECT_TRUE(QDir(path).isEmpty());
}

TEST_F(RunLogTest, MissingFolderLosesTheLineSilently)
{
    const QString missing = folder + QStringLiteral("/not-there");
    QUIHelper::writeInfo(QStringLiteral("x"), true, missing);
    EXPECT_FALSE(QFileInfo::exists(QUIHelper::appPath() + QLatin1Char('/') + missing));
    EXPECT_TRUE(QDir(path).isEmpty());
}

// ---- text codec, fonts, translations ----

TEST(SetCode, TrueSelectsUtf8FalseKeepsTheCodec)
{
    QTextCodec *latin1 = QTextCodec::codecForName("ISO-8859-1");
    ASSERT_NE(latin1, nullptr);
    QTextCodec::setCodecForLocale(latin1);
    QUIHelper::setCode(false);
    EXPECT_EQ(QTextCodec::codecForLocale(), latin1);
    QUIHelper::initAll(false);
    EXPECT_EQ(QTextCodec::codecForLocale(), latin1);
    QUIHelper::setCode(true);
    EXPECT_EQ(QTextCodec::codecForLocale()->name(), QByteArray("UTF-8"));

    QTextCodec::setCodecForLocale(latin1);
    QUIHelper::initAll(true);
    EXPECT_EQ(QTextCodec::codecForLocale()->name(), QByteArray("UTF-8"));
}

const char kMonoFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

TEST(Fonts, SetFontTakesTheFilesFamilyAndTheGivenSize)
{
    helpertest::ensureApp();
    QUIHelper::setFont(QString(), QStringLiteral("FamilyArg"), 13);
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("FamilyArg"));
    EXPECT_EQ(QApplication::font().pixelSize(), 13);

    QUIHelper::setFont(QStringLiteral("/no/such/font.ttf"), QStringLiteral("Kept"), 15);
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Kept"));
    EXPECT_EQ(QApplication::font().pixelSize(), 15);

    if (!QFile::exists(QString::fromLatin1(kMonoFont))) {
        GTEST_SKIP() << "font file " << kMonoFont << " not installed";
    }
    QUIHelper::setFont(QString::fromLatin1(kMonoFont), QStringLiteral("Replaced"), 14);
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(QApplication::font().pixelSize(), 14);
}

TEST(Fonts, AddFontGivesTheFamilyWithoutHintingOrADefaultFont)
{
    helpertest::ensureApp();
    EXPECT_EQ(QUIHelper::addFont(QStringLiteral("/no/such/font.ttf"), QStringLiteral("No Such Family 42")), QFont());

    if (!QFile::exists(QString::fromLatin1(kMonoFont))) {
        GTEST_SKIP() << "font file " << kMonoFont << " not installed";
    }
    const QFont font = QUIHelper::addFont(QString::fromLatin1(kMonoFont), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(font.hintingPreference(), QFont::PreferNoHinting);
}

TEST(Translator, InstallsALoadableFileOnly)
{
    helpertest::ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ts = dir.path() + QStringLiteral("/t.ts");
    const QString qm = dir.path() + QStringLiteral("/t.qm");
    QFile tsFile(ts);
    ASSERT_TRUE(tsFile.open(QIODevice::WriteOnly));
    tsFile.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"de\">\n"
                 "<context><name>HelperTranslator</name><message><source>Hello</source>"
                 "<translation>Hallo</translation></message></context>\n</TS>\n");
    tsFile.close();

    QString lrelease = QStandardPaths::findExecutable(QStringLiteral("lrelease"));
    if (lrelease.isEmpty()) {
        lrelease = QStandardPaths::findExecutable(QStringLiteral("lrelease"), {QStringLiteral("/usr/lib/qt5/bin")});
    }
    if (lrelease.isEmpty()) {
        GTEST_SKIP() << "lrelease not installed, cannot make a translation file";
    }
    ASSERT_EQ(QProcess::execute(lrelease, {QStringLiteral("-silent"), ts, QStringLiteral("-qm"), qm}), 0);

    const auto hello = [] { return QCoreApplication::translate("HelperTranslator", "Hello"); };
    QUIHelper::setTranslator(dir.path() + QStringLiteral("/missing.qm"));
    EXPECT_EQ(hello(), QStringLiteral("Hello"));

    const QString broken = dir.path() + QStringLiteral("/broken.qm");
    QFile brokenFile(broken);
    ASSERT_TRUE(brokenFile.open(QIODevice::WriteOnly));
    brokenFile.write("not a translation file");
    brokenFile.close();
    QUIHelper::setTranslator(broken);
    EXPECT_EQ(hello(), QStringLiteral("Hello"));

    QUIHelper::setTranslator(qm);
    EXPECT_EQ(hello(), QStringLiteral("Hallo"));
}

// ---- identity helpers ----

TEST(Identity, UuidIsLowerCaseWithoutBraces)
{
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    const QString a = QUIHelper::getUuid();
    const QString b = QUIHelper::getUuid();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(form.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
}

TEST(Identity, CompilerStringNamesTheToolchain)
{
#if defined(__GNUC__) && !defined(__clang__)
    EXPECT_EQ(QUIHelper::getCompilerString(), QStringLiteral("GCC " __VERSION__));
#endif
    EXPECT_NE(QUIHelper::getCompilerString(), QStringLiteral("<unknown>"));
    EXPECT_TRUE(QUIHelper::checkPermission(QStringLiteral("anything")));
}

TEST(Sleep, BlocksForPositiveTimesOnly)
{
    QElapsedTimer timer;
    timer.start();
    QUIHelper::sleep(0);
    QUIHelper::sleep(-20);
    EXPECT_LT(timer.elapsed(), 1000);

    timer.restart();
    QUIHelper::sleep(60);
    EXPECT_GE(timer.elapsed(), 59);
}

// ---- single instance ----

const char kRunChild[] = "checkrun";

TEST(RunChild, DISABLED_Hold)
{
    ASSERT_TRUE(helpertest::isChild(kRunChild));
    QUIHelper::checkRun();
    QFile marker(QString::fromLocal8Bit(qgetenv("VARNEL_TEST_MARKER")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // Hold the lock until the parent ends this process (at most a minute);
    // a parent gone without ending it leaves no holder behind.
    const pid_t parent = getppid();
    ostrel::testsupport::waitUntil([&] { return getppid() != parent; }, 60000, 100);
}

class CheckRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        ASSERT_TRUE(runtime.isValid());
        ASSERT_TRUE(markers.isValid());
    }

    QProcessEnvironment env(const QString &marker) const
    {
        QProcessEnvironment e = helpertest::childEnvironment(kRunChild);
        e.insert(QStringLiteral("VARNEL_TEST_MARKER"), markers.path() + QLatin1Char('/') + marker);
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return e;
    }

    std::unique_ptr<QProcess> start(const QString &marker) const
    {
        return std::unique_ptr<QProcess>(
            helpertest::startChild(helpertest::selfExe(), QStringLiteral("RunChild.DISABLED_Hold"), env(marker)));
    }

    // Waits until the child has written its marker (it then holds the lock).
    bool waitForMarker(const QString &marker, QProcess &process) const
    {
        const QString file = markers.path() + QLatin1Char('/') + marker;
        // The loop's turns let the process notice its child's end.
        ostrel::testsupport::waitUntilPumping(
            [&] { return QFile::exists(file) || process.state() == QProcess::NotRunning; }, 30000, 100);
        return QFile::exists(file);
    }

    static void end(QProcess &process)
    {
        process.kill();
        process.waitForFinished(10000);
    }

    QTemporaryDir runtime;
    QTemporaryDir markers;
};

TEST_F(CheckRunTest, SecondInstanceExitsSilentlyAndAKilledHolderIsTakenOver)
{
    auto first = start(QStringLiteral("first"));
    ASSERT_TRUE(waitForMarker(QStringLiteral("first"), *first)) << first->readAll().constData();

    QElapsedTimer timer;
    timer.start();
    auto second = start(QStringLiteral("second"));
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_GE(timer.elapsed(), 900);  // it still waited its second first
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAll().constData();
    EXPECT_FALSE(QFile::exists(markers.path() + QStringLiteral("/second")));
    EXPECT_EQ(first->state(), QProcess::Running);

    end(*first);  // SIGKILL: the lock file stays behind
    auto third = start(QStringLiteral("third"));
    EXPECT_TRUE(waitForMarker(QStringLiteral("third"), *third)) << third->readAll().constData();
    end(*third);
}

}  // namespace
