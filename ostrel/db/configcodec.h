#ifndef CONFIGCODEC_H
#define CONFIGCODEC_H

// One encoder and one decoder per JSON column of the per-user database.
//
// encode writes the record's compact JSON text (keys in the record's order)
// and reports false when the text came out empty. decode updates the record
// from a text and always reports true: an empty, malformed or non-object text
// changes nothing, and the rules of jsoncolumn.h absorb wrong value types.

#include <QString>

#include "configrecords.h"

namespace configcodec {

bool encode(const SystemBasicConfig &record, QString &out);
bool encode(const SystemPathConfig &record, QString &out);
bool encode(const SystemTimeConfig &record, QString &out);
bool encode(const SystemSyncTimeConfig &record, QString &out);
bool encode(const SystemStateHintConfig &record, QString &out);
bool encode(const SystemOthersConfig &record, QString &out);
bool encode(const BackupGlobalVideo &record, QString &out);
bool encode(const BackupGlobalOperation &record, QString &out);
bool encode(const PatrolPara &record, QString &out);
bool encode(const RecordScheduleOthers &record, QString &out);
bool encode(const RecordDiskConfig &record, QString &out);
bool encode(const RecordFileConfig &record, QString &out);
bool encode(const RecordTimeConfig &record, QString &out);
bool encode(const DeviceAdvanced &record, QString &out);
bool encode(const DeviceOpState &record, QString &out);
// Always the empty text (not an empty object), and true.
bool encode(const GroupOpState &record, QString &out);

bool decode(const QString &text, SystemBasicConfig &record);
bool decode(const QString &text, SystemPathConfig &record);
bool decode(const QString &text, SystemTimeConfig &record);
bool decode(const QString &text, SystemSyncTimeConfig &record);
// Also reads "ShowAlarmHint" into others, false when the object lacks it; the
// reader decodes "OthersConfig" afterwards, so that column's value wins.
bool decode(const QString &text, SystemStateHintConfig &stateHint, SystemOthersConfig &others);
bool decode(const QString &text, SystemOthersConfig &record);
bool decode(const QString &text, BackupGlobalVideo &record);
bool decode(const QString &text, BackupGlobalOperation &record);
bool decode(const QString &text, PatrolPara &record);
bool decode(const QString &text, RecordScheduleOthers &record);
// Disks: elements join the map (a name already there takes the new flag),
// names the text leaves out stay, elements without a non-empty name are
// skipped.
bool decode(const QString &text, RecordDiskConfig &record);
bool decode(const QString &text, RecordFileConfig &record);
// Appends each day's spans; never clears a list.
bool decode(const QString &text, RecordTimeConfig &record);
// A missing "MIRVPVersion" reads 1.
bool decode(const QString &text, DeviceAdvanced &record);
bool decode(const QString &text, DeviceOpState &record);
bool decode(const QString &text, GroupOpState &record);

}  // namespace configcodec

#endif  // CONFIGCODEC_H
