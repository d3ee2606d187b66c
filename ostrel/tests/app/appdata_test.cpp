// The process-wide values: built-in defaults, the device accounts read from
// the deployment settings, and the records behind the lock.

#include <gtest/gtest.h>

#include "app/appdata.h"
#include "support/qtprinters.h"
#include "support/settingsfile.h"
#include "support/testapplication.h"
#include "tarvlog/captureappender.h"

TEST(AppDataDefaults, BuiltInValues)
{
    struct IntRow {
        const char *name;
        int value;
        int expected;
    };
    const IntRow ints[] = {
        {"VideoReadTimeout", AppData::VideoReadTimeout, 3000},
        {"VideoConnectTimeout", AppData::VideoConnectTimeout, 3000},
        {"SearchLostTimeout", AppData::SearchLostTimeout, 17000},
        {"SearchInterval", AppData::SearchInterval, 5000},
        {"SearchOnceDelay", AppData::SearchOnceDelay, 3000},
        {"OtaFirstCheckDelay", AppData::OtaFirstCheckDelay, 120000},
        {"OtaCheckInterval", AppData::OtaCheckInterval, 12 * 3600 * 1000},
        {"FwFirstCheckDelay", AppData::FwFirstCheckDelay, 180000},
        {"FwCheckInterval", AppData::FwCheckInterval, 12 * 3600 * 1000},
        {"CursorIdleSeconds", AppData::CursorIdleSeconds, 3},
        {"MaxWindows", AppData::MaxWindows, 64},
        {"LayoutFirst", AppData::LayoutFirst, 1},
        {"LayoutCount", AppData::LayoutCount, 4},
        {"CurrentPage", AppData::CurrentPage, 1},
        {"Language", AppData::Language, 0},
        {"LoginMethod", AppData::LoginMethod, 0},
        {"ExitCode", AppData::ExitCode, 0},
        {"CheckFwToolVersion", AppData::CheckFwToolVersion, 1},
        {"FontPixelSize", AppData::FontPixelSize, 13},
        {"TipFontPixelSize", AppData::TipFontPixelSize, 15},
        {"TableHeaderHeight", AppData::TableHeaderHeight, 35},
        {"TableRowHeight", AppData::TableRowHeight, 30},
        {"ConfigLabelWidth", AppData::ConfigLabelWidth, 160},
        {"PanelToolBarHeight", AppData::PanelToolBarHeight, 40},
        {"DeviceIconSize", AppData::DeviceIconSize, 15},
        {"NavigationIconSize", AppData::NavigationIconSize, 30},
        {"TitleIconSize", AppData::TitleIconSize, 15},
        {"SnapshotLabelSize", AppData::SnapshotLabelSize, 22},
        {"VideoCellMargin", AppData::VideoCellMargin, 1},
        {"VideoAreaInset", AppData::VideoAreaInset, 2},
        {"MainWidth", AppData::MainWidth, 1344},
        {"MainHeight", AppData::MainHeight, 810},
    };
    for (const IntRow &row : ints) {
        EXPECT_EQ(row.value, row.expected) << row.name;
    }

    struct TextRow {
        const char *name;
        QString value;
        const char *expected;
    };
    const TextRow texts[] = {
        {"DefaultUserName", AppData::DefaultUserName, "admin"},
        {"DbEngine", AppData::DbEngine, "SQLITE"},
        {"ProductWord", AppData::ProductWord, "Ostrel"},
        {"Arch", AppData::Arch, "x64"},
        {"StyleSheet", AppData::StyleSheet, ":/ostrel.css"},
        {"FontFamily", AppData::FontFamily, "Microsoft Yahei"},
        {"StatusConnectedColor", AppData::StatusConnectedColor, "#269638"},
        {"StatusOtherColor", AppData::StatusOtherColor, "#dc4d4d"},
        {"FirmwareCurrentColor", AppData::FirmwareCurrentColor, "#9b9b9b"},
        {"ConfigListColor", AppData::ConfigListColor, "#dddddd"},
        {"VideoTextColor", AppData::VideoTextColor, "#eeeeee"},
        {"FocusColor", AppData::FocusColor, "#2c7dce"},
        {"VideoBackgroundColor", AppData::VideoBackgroundColor, "#000000"},
        {"TableButtonBackgroundColor", AppData::TableButtonBackgroundColor, "#1d2a3d"},
        {"BusyColor", AppData::BusyColor, "#f5252c"},
        {"CalendarSelectedTextColor", AppData::CalendarSelectedTextColor, "#0d1421"},
        {"PlaybackBackgroundColor", AppData::PlaybackBackgroundColor, "#24344c"},
        {"ScheduleCellColors[0]", AppData::ScheduleCellColors[0], "#2364a5"},
        {"ScheduleCellColors[3]", AppData::ScheduleCellColors[3], "#bebebe"},
    };
    for (const TextRow &row : texts) {
        EXPECT_EQ(row.value, QString::fromLatin1(row.expected)) << row.name;
    }
    EXPECT_FALSE(AppData::PlaybackSaving.load());
    EXPECT_FALSE(AppData::RecordDownloading.load());
    EXPECT_FALSE(AppData::PlaybackSaving.exchange(true));
    EXPECT_TRUE(AppData::PlaybackSaving.exchange(false));
}

TEST(AppDataDefaults, RecordsHoldTheirBuiltInValuesUntilLoaded)
{
    const BackupRecovery backup = AppData::backupRecovery();
    EXPECT_EQ(backup.globalVideo.VideoType, QStringLiteral("1_4"));
    EXPECT_EQ(backup.globalVideo.VideoScaleMode, 2);
    EXPECT_EQ(AppData::reconnectInterval(), 10);
    EXPECT_EQ(AppData::systemConfig().time.PatrolInterval, 10);
    EXPECT_EQ(AppData::syncTimeConfig(), SystemSyncTimeConfig());
    EXPECT_TRUE(AppData::recordPath().isEmpty());
    EXPECT_EQ(AppData::patrolPara(), PatrolPara());
    EXPECT_EQ(AppData::recordSchedule(), RecordSchedule());
    EXPECT_TRUE(AppData::groups().isEmpty());
    EXPECT_EQ(AppData::localUser(), LocalUser());

    SystemConfig config;
    config.time.ReconnectInterval = 30;
    config.path.RecordPath = QStringLiteral("/rec");
    config.syncTime.Enable = true;
    AppData::setSystemConfig(config);
    EXPECT_EQ(AppData::reconnectInterval(), 30);
    EXPECT_EQ(AppData::recordPath(), QStringLiteral("/rec"));
    EXPECT_TRUE(AppData::syncTimeConfig().Enable);
    EXPECT_EQ(AppData::systemConfig(), config);
    AppData::setSystemConfig(SystemConfig());
}

TEST(AppDataAccounts, ReadFromTheDeploymentSettings)
{
    ScopedLogCapture log({QStringLiteral("main")});
    {
        SettingsFile settings("default_device_password = 482913\n"
                              "factory_test_user = tester01\n"
                              "factory_test_password = 0123456789abcdef\n");
        AppData::loadAccounts();
    }
    EXPECT_EQ(AppData::defaultPassword(), QStringLiteral("482913"));
    EXPECT_EQ(AppData::factoryTestUserName(), QStringLiteral("tester01"));
    EXPECT_EQ(AppData::factoryTestPassword(), QStringLiteral("0123456789abcdef"));
    EXPECT_EQ(log->count(QString(), Logger::Warning), 0);
    for (const QString &line : log->messages()) {
        EXPECT_FALSE(line.contains(QLatin1String("482913")) || line.contains(QLatin1String("0123456789abcdef")))
            << line.toStdString();
    }

    // Nothing is built in: without the settings each one is empty and named.
    log->clear();
    AppData::loadAccounts();
    EXPECT_TRUE(AppData::defaultPassword().isEmpty());
    EXPECT_TRUE(AppData::factoryTestUserName().isEmpty());
    EXPECT_TRUE(AppData::factoryTestPassword().isEmpty());
    for (const char *key : {"default_device_password", "factory_test_user", "factory_test_password"}) {
        EXPECT_EQ(log->count(QLatin1String(key), Logger::Warning), 1) << key;
    }
}
