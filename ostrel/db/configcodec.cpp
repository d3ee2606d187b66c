#include "configcodec.h"

#include <type_traits>

#include "jsoncolumn.h"

using jsoncolumn::ObjectReader;
using jsoncolumn::ObjectWriter;

namespace {

// One list of (key, field) per record serves both directions, so the encoder
// and the decoder can never disagree on keys or their order.
#define OSTREL_FIELDS_OF(Type) \
    template <class R, class V> \
    std::enable_if_t<std::is_same_v<std::remove_const_t<R>, Type>> visitFields(R &r, V &&v)

OSTREL_FIELDS_OF(SystemBasicConfig)
{
    v("EnableAutoSearch", r.EnableAutoSearch);
    v("EnableHardwareAcc", r.EnableHardwareAcc);
    v("AutoCheckUpgrade", r.AutoCheckUpgrade);
    v("AutoCheckIPCUpgrade", r.AutoCheckIPCUpgrade);
    v("EnableNetworkAdaption", r.EnableNetworkAdaption);
    v("EnableBCSearch", r.EnableBCSearch);
}

OSTREL_FIELDS_OF(SystemPathConfig)
{
    v("SnapshotPath", r.SnapshotPath);
    v("RecordPath", r.RecordPath);
    v("UpgradeFile", r.UpgradeFile);
}

OSTREL_FIELDS_OF(SystemTimeConfig)
{
    v("PatrolInterval", r.PatrolInterval);
    v("ReconnectInterval", r.ReconnectInterval);
    v("SaveInterval", r.SaveInterval);
}

OSTREL_FIELDS_OF(SystemSyncTimeConfig)
{
    v("Enable", r.Enable);
    v("Interval", r.Interval);
    v("ErrorPermitted", r.ErrorPermitted);
}

OSTREL_FIELDS_OF(SystemStateHintConfig)
{
    v("HintPosition", r.HintPosition);
}

OSTREL_FIELDS_OF(SystemOthersConfig)
{
    v("ShowAlarmHint", r.ShowAlarmHint);
    v("AlarmPopup", r.AlarmPopup);
}

OSTREL_FIELDS_OF(BackupGlobalVideo)
{
    v("VideoType", r.VideoType);
    v("VideoScaleMode", r.VideoScaleMode);
}

OSTREL_FIELDS_OF(BackupGlobalOperation)
{
    v("InPreview", r.InPreview);
}

OSTREL_FIELDS_OF(PatrolPara)
{
    v("State", r.State);
    v("Group", r.Group);
}

OSTREL_FIELDS_OF(RecordScheduleOthers)
{
    v("Started", r.Started);
}

OSTREL_FIELDS_OF(RecordFileConfig)
{
    v("SingleFileMinutes", r.SingleFileMinutes);
    v("StreamType", r.StreamType);
    v("SaveAudio", r.SaveAudio);
}

OSTREL_FIELDS_OF(DeviceAdvanced)
{
    v("ProtocolSet", r.ProtocolSet);
    v("MIRVPVersion", r.MIRVPVersion);
    v("LanSrv", r.LanSrv);
    v("LensCount", r.LensCount);
    v("ChannelCount", r.ChannelCount);
    v("StreamCount", r.StreamCount);
    v("NetSdkProto", r.NetSdkProto);
    v("P2PType", r.P2PType);
}

// InRecord lives in memory only.
OSTREL_FIELDS_OF(DeviceOpState)
{
    v("InPreview", r.InPreview);
    v("InRecordSchedule", r.InRecordSchedule);
    v("PreviewStreamType", r.PreviewStreamType);
    v("PreviewWindowId", r.PreviewWindowId);
}

#undef OSTREL_FIELDS_OF

struct FieldWriter {
    ObjectWriter &writer;
    void operator()(const char *key, const bool &value) const { writer.addBool(key, value); }
    void operator()(const char *key, const int &value) const { writer.addInt(key, value); }
    void operator()(const char *key, const QString &value) const { writer.addText(key, value); }
};

struct FieldReader {
    const ObjectReader &reader;
    void operator()(const char *key, bool &field) const { reader.readBool(key, field); }
    void operator()(const char *key, int &field) const { reader.readInt(key, field); }
    void operator()(const char *key, QString &field) const { reader.readText(key, field); }
};

template <class Record>
bool encodeFields(const Record &record, QString &out)
{
    ObjectWriter writer;
    visitFields(record, FieldWriter{writer});
    return writer.print(out);
}

template <class Record>
bool decodeFields(const QString &text, Record &record)
{
    const ObjectReader reader = ObjectReader::parse(text);
    visitFields(record, FieldReader{reader});
    return true;
}

struct WeekDay {
    const char *key;
    QList<RecordTimeSpan> RecordTimeConfig::*list;
};

const WeekDay kWeekDays[] = {
    {"Monday", &RecordTimeConfig::Monday},     {"Tuesday", &RecordTimeConfig::Tuesday},
    {"Wednesday", &RecordTimeConfig::Wednesday}, {"Thursday", &RecordTimeConfig::Thursday},
    {"Friday", &RecordTimeConfig::Friday},     {"Saturday", &RecordTimeConfig::Saturday},
    {"Sunday", &RecordTimeConfig::Sunday},
};

}  // namespace

namespace configcodec {

bool encode(const SystemBasicConfig &record, QString &out) { return encodeFields(record, out); }
bool encode(const SystemPathConfig &record, QString &out) { return encodeFields(record, out); }
bool encode(const SystemTimeConfig &record, QString &out) { return encodeFields(record, out); }
bool encode(const SystemSyncTimeConfig &record, QString &out) { return encodeFields(record, out); }
bool encode(const SystemStateHintConfig &record, QString &out) { return encodeFields(record, out); }
bool encode(const SystemOthersConfig &record, QString &out) { return encodeFields(record, out); }
bool encode(const BackupGlobalVideo &record, QString &out) { return encodeFields(record, out); }
bool encode(const BackupGlobalOperation &record, QString &out) { return encodeFields(record, out); }
bool encode(const PatrolPara &record, QString &out) { return encodeFields(record, out); }
bool encode(const RecordScheduleOthers &record, QString &out) { return encodeFields(record, out); }
bool encode(const RecordFileConfig &record, QString &out) { return encodeFields(record, out); }
bool encode(const DeviceAdvanced &record, QString &out) { return encodeFields(record, out); }
bool encode(const DeviceOpState &record, QString &out) { return encodeFields(record, out); }

bool encode(const RecordDiskConfig &record, QString &out)
{
    ObjectWriter writer;
    writer.addInt("SavePolicyWhenFull", record.SavePolicyWhenFull);
    writer.addText("CurDisk", record.CurDisk);
    jsoncolumn::ArrayWriter disks = writer.addArray("Disks");
    for (auto it = record.Disks.cbegin(); it != record.Disks.cend(); ++it) {
        ObjectWriter disk = disks.addObject();
        disk.addText("DiskName", it.key());
        disk.addBool("Enable", it.value());
    }
    return writer.print(out);
}

bool encode(const RecordTimeConfig &record, QString &out)
{
    ObjectWriter writer;
    for (const WeekDay &day : kWeekDays) {
        jsoncolumn::ArrayWriter spans = writer.addArray(day.key);
        for (const RecordTimeSpan &span : record.*day.list) {
            ObjectWriter element = spans.addObject();
            element.addInt("Begin", span.Begin);
            element.addInt("End", span.End);
        }
    }
    return writer.print(out);
}

bool encode(const GroupOpState &, QString &out)
{
    out.clear();
    return true;
}

bool decode(const QString &text, SystemBasicConfig &record) { return decodeFields(text, record); }
bool decode(const QString &text, SystemPathConfig &record) { return decodeFields(text, record); }
bool decode(const QString &text, SystemTimeConfig &record) { return decodeFields(text, record); }
bool decode(const QString &text, SystemSyncTimeConfig &record) { return decodeFields(text, record); }
bool decode(const QString &text, SystemOthersConfig &record) { return decodeFields(text, record); }
bool decode(const QString &text, BackupGlobalVideo &record) { return decodeFields(text, record); }
bool decode(const QString &text, BackupGlobalOperation &record) { return decodeFields(text, record); }
bool decode(const QString &text, PatrolPara &record) { return decodeFields(text, record); }
bool decode(const QString &text, RecordScheduleOthers &record) { return decodeFields(text, record); }
bool decode(const QString &text, RecordFileConfig &record) { return decodeFields(text, record); }
bool decode(const QString &text, DeviceOpState &record) { return decodeFields(text, record); }

bool decode(const QString &text, SystemStateHintConfig &stateHint, SystemOthersConfig &others)
{
    const ObjectReader reader = ObjectReader::parse(text);
    if (!reader.isObject()) {
        return true;
    }
    visitFields(stateHint, FieldReader{reader});
    others.ShowAlarmHint = false;
    reader.readBool("ShowAlarmHint", others.ShowAlarmHint);
    return true;
}

bool decode(const QString &text, RecordDiskConfig &record)
{
    const ObjectReader reader = ObjectReader::parse(text);
    reader.readInt("SavePolicyWhenFull", record.SavePolicyWhenFull);
    reader.readText("CurDisk", record.CurDisk);
    for (const ObjectReader &disk : reader.objects("Disks")) {
        QString name;
        disk.readText("DiskName", name);
        if (name.isEmpty()) {
            continue;  // also a name that is not a string, which reads empty
        }
        bool enable = false;
        disk.readBool("Enable", enable);
        record.Disks.insert(name, enable);
    }
    return true;
}

bool decode(const QString &text, RecordTimeConfig &record)
{
    const ObjectReader reader = ObjectReader::parse(text);
    for (const WeekDay &day : kWeekDays) {
        for (const ObjectReader &element : reader.objects(day.key)) {
            if (!element.has("Begin") || !element.has("End")) {
                continue;
            }
            RecordTimeSpan span;
            element.readInt("Begin", span.Begin);
            element.readInt("End", span.End);
            (record.*day.list).append(span);
        }
    }
    return true;
}

bool decode(const QString &text, DeviceAdvanced &record)
{
    const ObjectReader reader = ObjectReader::parse(text);
    if (!reader.isObject()) {
        return true;
    }
    if (!reader.has("MIRVPVersion")) {
        record.MIRVPVersion = 1;
    }
    visitFields(record, FieldReader{reader});
    return true;
}

bool decode(const QString &, GroupOpState &)
{
    return true;
}

}  // namespace configcodec
