#include "configrecords.h"

#include <tuple>

namespace {

// The fields of a record as one tuple, in declaration order.
auto fields(const SystemBasicConfig &r)
{
    return std::tie(r.EnableAutoSearch, r.EnableHardwareAcc, r.AutoCheckUpgrade, r.AutoCheckIPCUpgrade,
                    r.EnableNetworkAdaption, r.EnableBCSearch);
}
auto fields(const SystemPathConfig &r) { return std::tie(r.SnapshotPath, r.RecordPath, r.UpgradeFile); }
auto fields(const SystemTimeConfig &r) { return std::tie(r.PatrolInterval, r.ReconnectInterval, r.SaveInterval); }
auto fields(const SystemSyncTimeConfig &r) { return std::tie(r.Enable, r.Interval, r.ErrorPermitted); }
auto fields(const SystemStateHintConfig &r) { return std::tie(r.HintPosition); }
auto fields(const SystemOthersConfig &r) { return std::tie(r.ShowAlarmHint, r.AlarmPopup); }
auto fields(const SystemConfig &r) { return std::tie(r.basic, r.path, r.time, r.syncTime, r.stateHint, r.others); }
auto fields(const BackupGlobalVideo &r) { return std::tie(r.VideoType, r.VideoScaleMode); }
auto fields(const BackupGlobalOperation &r) { return std::tie(r.InPreview); }
auto fields(const BackupRecovery &r) { return std::tie(r.globalVideo, r.globalOperation); }
auto fields(const PatrolPara &r) { return std::tie(r.State, r.Group); }
auto fields(const RecordScheduleOthers &r) { return std::tie(r.Started); }
auto fields(const RecordDiskConfig &r) { return std::tie(r.SavePolicyWhenFull, r.CurDisk, r.Disks); }
auto fields(const RecordFileConfig &r) { return std::tie(r.SingleFileMinutes, r.StreamType, r.SaveAudio); }
auto fields(const RecordTimeSpan &r) { return std::tie(r.Begin, r.End); }
auto fields(const RecordTimeConfig &r)
{
    return std::tie(r.Monday, r.Tuesday, r.Wednesday, r.Thursday, r.Friday, r.Saturday, r.Sunday);
}
auto fields(const RecordSchedule &r) { return std::tie(r.others, r.diskConfig, r.fileConfig, r.timeConfig); }
auto fields(const DeviceBasic &r)
{
    return std::tie(r.DeviceName, r.IPAddress, r.NetMask, r.Gateway, r.DNS, r.Type, r.DeviceGroup, r.Model,
                    r.ModelFixed, r.SN, r.ID, r.Version, r.UserName, r.Password);
}
auto fields(const DeviceAdvanced &r)
{
    return std::tie(r.ProtocolSet, r.MIRVPVersion, r.LanSrv, r.LensCount, r.ChannelCount, r.StreamCount,
                    r.NetSdkProto, r.P2PType);
}
auto fields(const DeviceOpState &r)
{
    return std::tie(r.InPreview, r.InRecord, r.InRecordSchedule, r.PreviewStreamType, r.PreviewWindowId);
}
auto fields(const DbDevice &r) { return std::tie(r.basic, r.advanced, r.opState); }
auto fields(const GroupPara &r) { return std::tie(r.name, r.opState); }

}  // namespace

#define OSTREL_RECORD_EQUALITY(Type) \
    bool operator==(const Type &a, const Type &b) { return fields(a) == fields(b); }

OSTREL_RECORD_EQUALITY(SystemBasicConfig)
OSTREL_RECORD_EQUALITY(SystemPathConfig)
OSTREL_RECORD_EQUALITY(SystemTimeConfig)
OSTREL_RECORD_EQUALITY(SystemSyncTimeConfig)
OSTREL_RECORD_EQUALITY(SystemStateHintConfig)
OSTREL_RECORD_EQUALITY(SystemOthersConfig)
OSTREL_RECORD_EQUALITY(SystemConfig)
OSTREL_RECORD_EQUALITY(BackupGlobalVideo)
OSTREL_RECORD_EQUALITY(BackupGlobalOperation)
OSTREL_RECORD_EQUALITY(BackupRecovery)
OSTREL_RECORD_EQUALITY(PatrolPara)
OSTREL_RECORD_EQUALITY(RecordScheduleOthers)
OSTREL_RECORD_EQUALITY(RecordDiskConfig)
OSTREL_RECORD_EQUALITY(RecordFileConfig)
OSTREL_RECORD_EQUALITY(RecordTimeSpan)
OSTREL_RECORD_EQUALITY(RecordTimeConfig)
OSTREL_RECORD_EQUALITY(RecordSchedule)
OSTREL_RECORD_EQUALITY(DeviceBasic)
OSTREL_RECORD_EQUALITY(DeviceAdvanced)
OSTREL_RECORD_EQUALITY(DeviceOpState)
OSTREL_RECORD_EQUALITY(DbDevice)
OSTREL_RECORD_EQUALITY(GroupPara)

#undef OSTREL_RECORD_EQUALITY

bool operator==(const GroupOpState &, const GroupOpState &) { return true; }

void registerConfigRecordTypes()
{
    qRegisterMetaType<SystemBasicConfig>("SystemBasicConfig");
    qRegisterMetaType<SystemPathConfig>("SystemPathConfig");
    qRegisterMetaType<SystemTimeConfig>("SystemTimeConfig");
    qRegisterMetaType<SystemSyncTimeConfig>("SystemSyncTimeConfig");
    qRegisterMetaType<SystemStateHintConfig>("SystemStateHintConfig");
    qRegisterMetaType<SystemOthersConfig>("SystemOthersConfig");
    qRegisterMetaType<SystemConfig>("SystemConfig");
    qRegisterMetaType<BackupGlobalVideo>("BackupGlobalVideo");
    qRegisterMetaType<BackupGlobalOperation>("BackupGlobalOperation");
    qRegisterMetaType<BackupRecovery>("BackupRecovery");
    qRegisterMetaType<PatrolPara>("PatrolPara");
    qRegisterMetaType<RecordScheduleOthers>("RecordScheduleOthers");
    qRegisterMetaType<RecordDiskConfig>("RecordDiskConfig");
    qRegisterMetaType<RecordFileConfig>("RecordFileConfig");
    qRegisterMetaType<RecordTimeSpan>("RecordTimeSpan");
    qRegisterMetaType<RecordTimeConfig>("RecordTimeConfig");
    qRegisterMetaType<RecordSchedule>("RecordSchedule");
    qRegisterMetaType<DeviceBasic>("DeviceBasic");
    qRegisterMetaType<DeviceAdvanced>("DeviceAdvanced");
    qRegisterMetaType<DeviceOpState>("DeviceOpState");
    qRegisterMetaType<DbDevice>("DbDevice");
    qRegisterMetaType<GroupOpState>("GroupOpState");
    qRegisterMetaType<GroupPara>("GroupPara");
    qRegisterMetaType<QList<DbDevice>>("QList<DbDevice>");
    qRegisterMetaType<QList<GroupPara>>("QList<GroupPara>");
}
