#ifndef APPDATA_H
#define APPDATA_H

// The client's process-wide values: mirrors of "setup.ini", the current login
// records, copies of the user's configuration records, the device accounts,
// time-outs and limits, UI metrics and colours, and flags that screens and
// workers share.
//
// The GUI thread writes; workers read. What workers read is safe to read from
// any thread: numbers are atomic, and records, accounts and texts come as
// copies taken under one lock (the getters), replaced whole under it (the
// setters). Values only the GUI thread touches are plain members.

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <shared_mutex>

#include "db/configrecords.h"
#include "db/loginrecords.h"

class AppData
{
public:
    // ---- settings file mirrors and process state ----
    static inline std::atomic<int> Language{0};  // 0 Chinese, 1 English
    static inline std::atomic<int> EnableFactoryTest{0};
    static inline std::atomic<int> ShowFullModel{0};
    static inline std::atomic<int> LoginMethod{0};  // 0 local, 1 platform
    static inline std::atomic<int> NoCheckODM{0};
    static inline std::atomic<int> ExitCode{0};  // 773 logout, 774 language change
    static inline std::atomic<int> CheckFwToolVersion{1};
    static inline std::atomic<bool> PlaybackSaving{false};
    static inline std::atomic<bool> RecordDownloading{false};

    static inline QString ServerName;  // the watchdog's local server
    static inline bool Maximized = false;
    static inline bool FullScreen = false;
    static inline QDateTime LastActivity = QDateTime::currentDateTime();
    static inline QString StyleSheetPath;
    static inline int CurrentPage = 1;  // 1-based grid position of the page's first window

    // Layout values derived from the layout key "first_last".
    static inline int LayoutFirst = 1;
    static inline int LayoutCount = 4;

    // ---- records shared with workers ----
    static ::SystemConfig systemConfig();
    static void setSystemConfig(const ::SystemConfig &config);
    // The parts workers read, from the same copy.
    static int reconnectInterval();
    static SystemSyncTimeConfig syncTimeConfig();
    static QString recordPath();

    static ::BackupRecovery backupRecovery();
    static void setBackupRecovery(const ::BackupRecovery &backup);
    static ::PatrolPara patrolPara();
    static void setPatrolPara(const ::PatrolPara &patrol);
    static ::RecordSchedule recordSchedule();
    static void setRecordSchedule(const ::RecordSchedule &schedule);
    // One field written under the lock, so a worker's write never undoes an
    // edit made meanwhile; the result is the record right after the write.
    static ::RecordSchedule setRecordCurDisk(const QString &disk);
    static ::RecordSchedule setRecordStarted(bool started);
    static QList<GroupPara> groups();
    static void setGroups(const QList<GroupPara> &groups);
    static ::LocalUser localUser();
    static void setLocalUser(const ::LocalUser &user);
    static ::PlatformUser platformUser();
    static void setPlatformUser(const ::PlatformUser &user);

    // ---- device accounts ----
    static inline const QString DefaultUserName = QStringLiteral("admin");
    // Read once at start from the settings default_device_password,
    // factory_test_user and factory_test_password; an empty one is warned
    // about by its key. The values are never logged.
    static void loadAccounts();
    static QString defaultPassword();
    static QString factoryTestUserName();
    static QString factoryTestPassword();

    // ---- built-in texts ----
    static inline const QString DbEngine = QStringLiteral("SQLITE");
    static inline const QString ProductWord = QStringLiteral("Ostrel");
    static inline QString Arch = QStringLiteral("x64");
    static inline QString VersionText;   // "V" and the application version
    static inline QString LicensesPath;  // application folder + "/Open Source Software Licenses"
    static inline const QString StyleSheet = QStringLiteral(":/ostrel.css");
    static inline const QString FontFamily = QStringLiteral("Microsoft Yahei");

    // ---- time-outs (ms) and limits ----
    static inline int VideoReadTimeout = 3000;
    static inline int VideoConnectTimeout = 3000;
    static inline int SearchLostTimeout = 17000;  // a search answer older than this counts as lost
    static inline int SearchInterval = 5000;
    static inline int SearchOnceDelay = 3000;  // answer window of one search cycle
    static inline int OtaFirstCheckDelay = 120000;
    static inline int OtaCheckInterval = 43200000;
    static inline int FwFirstCheckDelay = 180000;
    static inline int FwCheckInterval = 43200000;
    static inline int CursorIdleSeconds = 3;
    static constexpr int MaxWindows = 64;  // cells of the live grid, and added devices

    // ---- UI metrics (pixels) ----
    static constexpr int FontPixelSize = 13;
    static constexpr int TipFontPixelSize = 15;
    static constexpr int TableHeaderHeight = 35;
    static constexpr int TableRowHeight = 30;
    static constexpr int ConfigLabelWidth = 160;
    static constexpr int PanelToolBarHeight = 40;
    static constexpr int DeviceIconSize = 15;
    static constexpr int NavigationIconSize = 30;
    static constexpr int TitleIconSize = 15;
    static constexpr int SnapshotLabelSize = 22;
    static constexpr int VideoCellMargin = 1;
    static constexpr int VideoAreaInset = 2;  // the video area is this much narrower and lower than its cell
    static constexpr bool SnapWithPreview = true;  // the second argument of the video widgets' snap call
    static constexpr int MainWidth = 1344;
    static constexpr int MainHeight = 810;

    // ---- colours ----
    static inline const QString StatusConnectedColor = QStringLiteral("#269638");  // also "new version" hints
    static inline const QString StatusOtherColor = QStringLiteral("#dc4d4d");
    static inline const QString FirmwareCurrentColor = QStringLiteral("#9b9b9b");
    static inline const QString ConfigListColor = QStringLiteral("#dddddd");
    static inline const QString VideoTextColor = QStringLiteral("#eeeeee");
    static inline const QString FocusColor = QStringLiteral("#2c7dce");
    static inline const QString VideoBackgroundColor = QStringLiteral("#000000");
    static inline const QString TableButtonBackgroundColor = QStringLiteral("#1d2a3d");
    static inline const QString BusyColor = QStringLiteral("#f5252c");
    static inline const QString CalendarSelectedTextColor = QStringLiteral("#0d1421");
    static inline const QString PlaybackBackgroundColor = QStringLiteral("#24344c");
    static inline const QString ScheduleCellColors[4] = {QStringLiteral("#2364a5"), QStringLiteral("#153c63"),
                                                         QStringLiteral("#192435"), QStringLiteral("#bebebe")};

private:
    static std::shared_mutex &lock();
};

#endif  // APPDATA_H
