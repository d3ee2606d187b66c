// Playback query replies, alarm notices, measurements, the device clock and
// storage information.
#include <QDate>
#include <QTime>

#include <cstring>

#include "core_common/jsonreader.h"
#include "core_common/parsefailure.h"
#include "core_common/wyvmessageparse.h"

using namespace msgps;

namespace {

// The number of `count` digits at `text`; -1 when one is no digit.
int digits(const char* text, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "yyyyMMddTHHmmss" in this computer's local time, as seconds since the
// epoch; false for a text that is no such date-time. Read field by field:
// Qt 5's format-string parser now and then fails when its first uses run on
// several threads at once, and these texts come on the library's thread.
bool readLocalTime(const cJSON* object, const char* key, int64_t& seconds) {
    const char* text = nullptr;
    if (!readText(object, key, text)) return false;
    if (std::strlen(text) != 15 || text[8] != 'T') return false;
    const int fields[] = {digits(text, 4),     digits(text + 4, 2),  digits(text + 6, 2),
                          digits(text + 9, 2), digits(text + 11, 2), digits(text + 13, 2)};
    for (int field : fields)
        if (field < 0) return false;
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime clock(fields[3], fields[4], fields[5]);
    if (!date.isValid() || !clock.isValid()) return false;
    const QDateTime time(date, clock, Qt::LocalTime);
    if (!time.isValid()) return false;
    seconds = time.toSecsSinceEpoch();
    return true;
}

}  // namespace

int WyvMessageParse::parseVodQueryDayResult(const char* text, int length, VodQueryDayResult& result) {
    const JsonDocument doc(text, length);
    const cJSON* root = doc.root();
    if (root == nullptr) return fail(1);
    if (!readInt(root, "SumNum", result.sumNum)) return fail(2);

    const cJSON* list = asArray(member(root, "VodList"));
    if (list == nullptr) return 0;
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, list) {
        VodDaySpan span;
        if (!readLocalTime(entry, "BeginTime", span.begin)) return fail(3);
        if (!readLocalTime(entry, "EndTime", span.end)) return fail(4);
        result.spans.append(span);
    }
    return 0;
}

int WyvMessageParse::parseVodQueryMonthResult(const char* text, int length, VodQueryMonthResult& result) {
    const JsonDocument doc(text, length);
    const cJSON* root = doc.root();
    if (root == nullptr) return fail(1);
    if (!readInt(root, "Days", result.days)) return fail(2);
    return 0;
}

namespace {

int alarmTypeOfText(const char* type) {
    if (std::strcmp(type, "MotionDetect") == 0) return 0;
    if (std::strcmp(type, "AlarmIn") == 0) return 1;
    if (std::strcmp(type, "HumanDetect") == 0) return 2;
    if (std::strcmp(type, "VoiceDetect") == 0) return 3;
    return -1;
}

int alarmTypeOfNumber(int32_t type) {
    if (type == 0 || type == 1 || type == 2) return type;
    if (type == 10) return 3;  // voice alarms of older cameras
    return -1;
}

}  // namespace

int WyvMessageParse::parseAlarm(const char* text, int length, WyvIPCAlarm& alarm) {
    const JsonDocument doc(text, length);
    const cJSON* root = doc.root();
    if (root == nullptr) return fail(1);
    const cJSON* type = member(root, "Type");
    if (type == nullptr) return fail(2);
    const char* typeText = nullptr;
    int32_t typeNumber = 0;
    if (readText(type, typeText)) {
        alarm.type = alarmTypeOfText(typeText);
    } else if (readInt(type, typeNumber)) {
        alarm.type = alarmTypeOfNumber(typeNumber);
    }
    if (!readInt(root, "Status", alarm.status)) return fail(3);
    return 0;
}

int WyvMessageParse::parseWifiData(const char* text, int length, WyvWifiData& data) {
    const JsonDocument doc(text, length);
    const cJSON* root = doc.root();
    if (root == nullptr) return fail(1);
    if (!readInt(root, "Quality", data.quality)) return fail(2);
    if (!readInt(root, "Signal", data.signal)) return fail(3);
    if (!readInt(root, "Noise", data.noise)) return fail(4);
    return 0;
}

int WyvMessageParse::parse4gSignal(const char* text, int length, Wyv4GSignal& signal) {
    const JsonDocument doc(text, length);
    const cJSON* root = doc.root();
    if (root == nullptr) return fail(1);
    int32_t grade = 0;
    if (!readInt(root, "Signal", grade)) return fail(2);
    // The camera reports a grade; the client shows a level in dBm.
    static const int kLevels[] = {-10000, -104, -86, -76, -69};
    if (grade >= 0 && grade < 5) signal.signal = kLevels[grade];
    if (!readInt(root, "Noise", signal.noise)) return fail(3);
    return 0;
}

namespace {

// "yyyy-MM-dd HH:mm:ss" with ".zzz" when `withMs`, as a UTC date-time. Date
// and time are read apart so that a moment that does not exist in local time
// still reads.
QDateTime readUtcTime(const char* text, bool withMs) {
    const QString s = QString::fromLatin1(text);
    const int space = s.indexOf(QLatin1Char(' '));
    if (space < 0) return QDateTime();
    const QDate date = QDate::fromString(s.left(space), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(s.mid(space + 1), withMs ? QStringLiteral("HH:mm:ss.zzz")
                                                                   : QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid()) return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace

int WyvMessageParse::parseDeviceTime(const char* text, int length, QDateTime& time) {
    const JsonDocument doc(text, length);
    const cJSON* root = doc.root();
    if (root == nullptr) return fail(1);
    const char* value = nullptr;
    QDateTime parsed;
    if (readText(root, "UTCDateTimeMS", value)) {
        parsed = readUtcTime(value, true);
    } else if (readText(root, "UTCDateTime", value)) {
        parsed = readUtcTime(value, false);
    } else {
        return fail(2);
    }
    // An unreadable clock is no result: the caller would set a wrong time.
    if (!parsed.isValid()) return fail(3);
    time = parsed;
    return 0;
}

int WyvMessageParse::parseStorageDisk(const char* text, int length, WyvStorageDisk& disk) {
    const JsonDocument doc(text, length);
    const cJSON* disks = asArray(member(doc.root(), "Disk"));
    const cJSON* first = disks ? cJSON_GetArrayItem(disks, 0) : nullptr;
    if (first == nullptr) {
        disk.status = 0;
        return 0;
    }
    readInt(first, "PartitionNumber", disk.partitionNumber);
    readInt(first, "TotalSpace", disk.totalSpace);
    readInt(first, "FreeSpace", disk.freeSpace);
    if (!readInt(first, "Status", disk.status) && disk.totalSpace == 0) disk.status = 2;
    return 0;
}
