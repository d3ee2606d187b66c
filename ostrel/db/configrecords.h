#ifndef CONFIGRECORDS_H
#define CONFIGRECORDS_H

// The records in which the client holds one user's configuration, with their
// built-in defaults. Each JSON-held part is one TEXT column of the per-user
// database (configcodec.h turns it into its text and back).

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

// ---- SystemConfigTable ----

struct SystemBasicConfig {
    bool EnableAutoSearch = true;
    bool EnableHardwareAcc = false;
    bool AutoCheckUpgrade = false;
    bool AutoCheckIPCUpgrade = true;
    bool EnableNetworkAdaption = false;
    bool EnableBCSearch = false;
};

struct SystemPathConfig {
    QString SnapshotPath;
    QString RecordPath;
    QString UpgradeFile;
};

struct SystemTimeConfig {
    int PatrolInterval = 10;     // seconds between patrol steps
    int ReconnectInterval = 10;  // seconds between reconnect attempts
    int SaveInterval = 15;       // minutes per manually recorded file
};

struct SystemSyncTimeConfig {
    bool Enable = false;
    int Interval = 60;        // seconds
    int ErrorPermitted = 10;  // tolerated clock difference in seconds
};

struct SystemStateHintConfig {
    int HintPosition = 1;  // 0 top left, 1 top right, 2 bottom left, 3 bottom right
};

struct SystemOthersConfig {
    bool ShowAlarmHint = true;
    bool AlarmPopup = false;
};

struct SystemConfig {
    SystemBasicConfig basic;
    SystemPathConfig path;
    SystemTimeConfig time;
    SystemSyncTimeConfig syncTime;
    SystemStateHintConfig stateHint;
    SystemOthersConfig others;
};

// ---- BackupRecoveryTable ----

struct BackupGlobalVideo {
    QString VideoType = QStringLiteral("1_4");  // grid layout key "first_last"
    int VideoScaleMode = 2;                     // 1 custom display, 2 paved display
};

struct BackupGlobalOperation {
    bool InPreview = false;
};

struct BackupRecovery {
    BackupGlobalVideo globalVideo;
    BackupGlobalOperation globalOperation;
};

// ---- PatrolTable ----

struct PatrolPara {
    int State = 0;  // 0 none, 1 all devices, 2 the devices of Group
    QString Group;
};

// ---- RecordScheduleTable ----

struct RecordScheduleOthers {
    bool Started = false;
};

struct RecordDiskConfig {
    int SavePolicyWhenFull = 0;  // 0 stop recording, 1 override the oldest
    QString CurDisk;
    QMap<QString, bool> Disks;  // disk root -> may be used; ordered by UTF-16 code units
};

struct RecordFileConfig {
    int SingleFileMinutes = 10;
    int StreamType = 0;  // 0 main stream, 1 sub-stream
    bool SaveAudio = true;
};

// Minutes since midnight; a minute m is scheduled when Begin <= m < End.
struct RecordTimeSpan {
    int Begin = 0;
    int End = 0;
};

// One list per weekday; spans keep the order they were added in.
struct RecordTimeConfig {
    QList<RecordTimeSpan> Monday;
    QList<RecordTimeSpan> Tuesday;
    QList<RecordTimeSpan> Wednesday;
    QList<RecordTimeSpan> Thursday;
    QList<RecordTimeSpan> Friday;
    QList<RecordTimeSpan> Saturday;
    QList<RecordTimeSpan> Sunday;
};

struct RecordSchedule {
    RecordScheduleOthers others;
    RecordDiskConfig diskConfig;
    RecordFileConfig fileConfig;
    RecordTimeConfig timeConfig;
};

// ---- DeviceTable ----

struct DeviceBasic {
    QString DeviceName;
    QString IPAddress;
    QString NetMask;
    QString Gateway;
    QString DNS;
    QString Type;  // "IPC" or "NVR"
    QString DeviceGroup;
    QString Model;
    QString ModelFixed;
    QString SN;  // the row key
    QString ID;
    QString Version;
    QString UserName;
    QString Password;  // always clear in memory; the database stores it protected
};

struct DeviceAdvanced {
    int ProtocolSet = 0;
    int MIRVPVersion = 1;
    int LanSrv = 0;
    int LensCount = 1;
    int ChannelCount = 1;
    int StreamCount = 2;
    int NetSdkProto = 1;  // 0 Tolvan, 1 Drevik, 3 cloud, other ONVIF
    int P2PType = 0;      // no built-in value exists; a stored row always carries one
};

struct DeviceOpState {
    bool InPreview = false;
    bool InRecord = false;  // kept in memory only
    bool InRecordSchedule = false;
    int PreviewStreamType = 0;
    int PreviewWindowId = -1;  // -1: in no live cell
};

struct DbDevice {
    DeviceBasic basic;
    DeviceAdvanced advanced;
    DeviceOpState opState;
};

// ---- GroupTable ----

// No fields: its stored text is always empty.
struct GroupOpState {
};

struct GroupPara {
    QString name;  // the row key
    GroupOpState opState;
};

// Field-by-field equality, for callers that compare a cached row with a new one.
bool operator==(const SystemBasicConfig &a, const SystemBasicConfig &b);
bool operator==(const SystemPathConfig &a, const SystemPathConfig &b);
bool operator==(const SystemTimeConfig &a, const SystemTimeConfig &b);
bool operator==(const SystemSyncTimeConfig &a, const SystemSyncTimeConfig &b);
bool operator==(const SystemStateHintConfig &a, const SystemStateHintConfig &b);
bool operator==(const SystemOthersConfig &a, const SystemOthersConfig &b);
bool operator==(const SystemConfig &a, const SystemConfig &b);
bool operator==(const BackupGlobalVideo &a, const BackupGlobalVideo &b);
bool operator==(const BackupGlobalOperation &a, const BackupGlobalOperation &b);
bool operator==(const BackupRecovery &a, const BackupRecovery &b);
bool operator==(const PatrolPara &a, const PatrolPara &b);
bool operator==(const RecordScheduleOthers &a, const RecordScheduleOthers &b);
bool operator==(const RecordDiskConfig &a, const RecordDiskConfig &b);
bool operator==(const RecordFileConfig &a, const RecordFileConfig &b);
bool operator==(const RecordTimeSpan &a, const RecordTimeSpan &b);
bool operator==(const RecordTimeConfig &a, const RecordTimeConfig &b);
bool operator==(const RecordSchedule &a, const RecordSchedule &b);
bool operator==(const DeviceBasic &a, const DeviceBasic &b);
bool operator==(const DeviceAdvanced &a, const DeviceAdvanced &b);
bool operator==(const DeviceOpState &a, const DeviceOpState &b);
bool operator==(const DbDevice &a, const DbDevice &b);
bool operator==(const GroupOpState &a, const GroupOpState &b);
bool operator==(const GroupPara &a, const GroupPara &b);

// Registers every record above with the meta-type system (for queued signals).
void registerConfigRecordTypes();

Q_DECLARE_METATYPE(SystemBasicConfig)
Q_DECLARE_METATYPE(SystemPathConfig)
Q_DECLARE_METATYPE(SystemTimeConfig)
Q_DECLARE_METATYPE(SystemSyncTimeConfig)
Q_DECLARE_METATYPE(SystemStateHintConfig)
Q_DECLARE_METATYPE(SystemOthersConfig)
Q_DECLARE_METATYPE(SystemConfig)
Q_DECLARE_METATYPE(BackupGlobalVideo)
Q_DECLARE_METATYPE(BackupGlobalOperation)
Q_DECLARE_METATYPE(BackupRecovery)
Q_DECLARE_METATYPE(PatrolPara)
Q_DECLARE_METATYPE(RecordScheduleOthers)
Q_DECLARE_METATYPE(RecordDiskConfig)
Q_DECLARE_METATYPE(RecordFileConfig)
Q_DECLARE_METATYPE(RecordTimeSpan)
Q_DECLARE_METATYPE(RecordTimeConfig)
Q_DECLARE_METATYPE(RecordSchedule)
Q_DECLARE_METATYPE(DeviceBasic)
Q_DECLARE_METATYPE(DeviceAdvanced)
Q_DECLARE_METATYPE(DeviceOpState)
Q_DECLARE_METATYPE(DbDevice)
Q_DECLARE_METATYPE(GroupOpState)
Q_DECLARE_METATYPE(GroupPara)

#endif  // CONFIGRECORDS_H
