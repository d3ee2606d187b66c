// Start-up of the watchdog in this program's folder: setup.ini, the three
// translations, the log file and the style sheet.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "appinit.h"
#include "helper/quihelper.h"
#include "quimessagebox.h"
#include "support/trayapplication.h"
#include "support/traytest.h"
#include "tarvlog/captureappender.h"
#include "tarvlog/logger.h"
#include "traylog.h"
#include "traysettings.h"

namespace {

QString appDir()
{
    return QUIHelper::appPath();
}

class SetupIni : public ::testing::Test
{
protected:
    // setup.ini with this content, or none for an empty one.
    static void placeSetupIni(const QByteArray &ini)
    {
        QFile::remove(appDir() + QStringLiteral("/config/setup.ini"));
        if (!ini.isEmpty()) {
            ASSERT_TRUE(traytest::writeSetupIni(appDir(), ini));
        }
    }

    void TearDown() override
    {
        QDir(appDir() + QStringLiteral("/config")).removeRecursively();
        AppInit::Instance()->switchLanguage();  // back to the defaults
    }
};

struct SettingsRow {
    const char *name;
    QByteArray ini;  // empty: no file
    bool english;
    int testCrash;
};

TEST_F(SetupIni, TableOfValues)
{
    const SettingsRow rows[] = {
        {"missing file", "", false, 0},
        {"en_us", "[System]\nLanguage=en_us\n", true, 0},
        {"EN_US", "[System]\nLanguage=EN_US\n", false, 0},
        {"en-us", "[System]\nLanguage=en-us\n", false, 0},
        {"zh_cn", "[System]\nLanguage=zh_cn\nEnableTestCrash=0\n", false, 0},
        {"missing keys", "[System]\nShowFullModel=1\n", false, 0},
        {"other group", "[Other]\nLanguage=en_us\nEnableTestCrash=1\n", false, 0},
        {"crash 1", "[System]\nEnableTestCrash=1\n", false, 1},
        {"crash 2", "[System]\nEnableTestCrash=2\n", false, 2},
        {"crash -1", "[System]\nEnableTestCrash=-1\n", false, -1},
        {"crash empty", "[System]\nEnableTestCrash=\n", false, 0},
        {"crash abc", "[System]\nEnableTestCrash=abc\n", false, 0},
        {"both", "[System]\nLanguage=en_us\nEnableTestCrash=3\n", true, 3},
        {"garbage", QByteArray("\x00\xff[Sys\ntem]=\n==\n[System\nLanguage", 33), false, 0},
    };
    for (const SettingsRow &row : rows) {
        SCOPED_TRACE(row.name);
        placeSetupIni(row.ini);
        const TraySettings settings = TraySettings::read(QStringLiteral("./config/setup.ini"));
        EXPECT_EQ(settings.english, row.english);
        EXPECT_EQ(settings.testCrash, row.testCrash);

        AppInit::Instance()->switchLanguage();
        EXPECT_EQ(AppInit::Instance()->settings().english, row.english);
        EXPECT_EQ(AppInit::Instance()->settings().testCrash, row.testCrash);
    }
}

TEST_F(SetupIni, UnreadableFileGivesDefaults)
{
    // Root reads any file, so a folder in the file's place stands for one
    // that cannot be read.
    ASSERT_TRUE(QDir().mkpath(appDir() + QStringLiteral("/config/setup.ini")));
    const TraySettings settings = TraySettings::read(QStringLiteral("./config/setup.ini"));
    EXPECT_FALSE(settings.english);
    EXPECT_EQ(settings.testCrash, 0);
}

struct LanguageRow {
    const char *name;
    QByteArray ini;
    const char *ownText;      // OstrelTray "Quit"
    const char *alertText;    // QObject "%1 already started!"
    const char *qtText;       // one of Qt's standard texts
    const char *toolkitText;  // the toolkit message box's OK button
};

TEST_F(SetupIni, LanguageDecidesAllThreeTranslations)
{
    const LanguageRow rows[] = {
        {"english", "[System]\nLanguage=en_us\n", "Quit", "%1 already started!", "Cancel", "OK"},
        {"upper case", "[System]\nLanguage=EN_US\n", "退出", "%1 已经启动！", "取消", "确认"},
        {"dash", "[System]\nLanguage=en-us\n", "退出", "%1 已经启动！", "取消", "确认"},
        {"missing", "", "退出", "%1 已经启动！", "取消", "确认"},
        {"english again", "[System]\nLanguage=en_us\n", "Quit", "%1 already started!", "Cancel", "OK"},
    };
    for (const LanguageRow &row : rows) {
        SCOPED_TRACE(row.name);
        placeSetupIni(row.ini);
        // By name, as the tray does it after the client asked for a switch.
        ASSERT_TRUE(QMetaObject::invokeMethod(AppInit::Instance(), "switchLanguage", Qt::AutoConnection));
        EXPECT_EQ(QCoreApplication::translate("OstrelTray", "Quit"), QString::fromUtf8(row.ownText));
        EXPECT_EQ(QCoreApplication::translate("QObject", "%1 already started!"), QString::fromUtf8(row.alertText));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(row.qtText));
        QUIMessageBox box;
        const auto *ok = box.findChild<QPushButton *>(QStringLiteral("btnOk"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QString::fromUtf8(row.toolkitText));
    }
}

TEST(StartUp, StyleSheetFontAndOneInstance)
{
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#0d1421")));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QWidget[form=\"titleBar\"]")));
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Microsoft Yahei"));
    EXPECT_EQ(QApplication::font().pixelSize(), 13);

    std::atomic<AppInit *> seen[8];
    std::vector<std::thread> threads;
    for (auto &slot : seen) {
        threads.emplace_back([&slot] { slot = AppInit::Instance(); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (auto &slot : seen) {
        EXPECT_EQ(slot.load(), AppInit::Instance());
    }
}

TEST(StartUp, LogFileHasCategoryFormatAndNoDebug)
{
    const QString logFile = appDir() + QStringLiteral("/log/ostreltraylog");
    ScopedLogCapture capture{QStringList{QLatin1String(kTrayLogCategory)}};
    const QString marker = QStringLiteral("marker-%1").arg(QDateTime::currentMSecsSinceEpoch());
    LOG_CDEBUG(kTrayLogCategory) << "(test)" << marker + QStringLiteral("-debug");
    LOG_CINFO(kTrayLogCategory) << "(test)" << marker + QStringLiteral("-info");
    LOG_CWARNING(kTrayLogCategory) << "(test)" << marker + QStringLiteral("-warning");
    LOG_INFO() << marker + QStringLiteral("-plain");
    AppInit::Instance()->printProgramInfo();

    // The capture sees every level; the file drops what is below Info.
    EXPECT_TRUE(capture->contains(marker + QStringLiteral("-debug")));
    const QString log = QString::fromUtf8(traytest::readFile(logFile));
    EXPECT_FALSE(log.contains(marker + QStringLiteral("-debug")));
    const QString stamp = QStringLiteral("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] ");
    EXPECT_TRUE(log.contains(QRegularExpression(stamp + QStringLiteral("\\[Info \\]\\[main  \\] \\(\\d+ *\\) \\(test\\) ") +
                                                marker + QStringLiteral("-info\n"))))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression(stamp + QStringLiteral("\\[Warning\\]\\[main  \\] \\(\\d+ *\\) \\(test\\) ") +
                                                marker + QStringLiteral("-warning\n"))));
    // Messages without a category keep the plain format.
    EXPECT_TRUE(log.contains(QStringLiteral("\n") + marker + QStringLiteral("-plain\n")));
    // The start-up line and the one just asked for, with the build time.
    EXPECT_GE(log.count(QRegularExpression(QStringLiteral("\\(apint\\) build version  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n"))),
              2)
        << log.toStdString();
}

}  // namespace
