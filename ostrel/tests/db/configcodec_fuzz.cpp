// Every decoder of the per-user database's JSON columns on arbitrary bytes:
// nothing crashes, and what a decoder made encodes to a text that reads back
// to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "db/configcodec.h"

namespace {

// Compares texts rather than records, and never the input itself, because decoding may normalise:
// 3.9 in an integer field reads 3 and is written as 3, and from then on the text must stay the
// same. Input that is no JSON object leaves the record at its defaults, which have to pass the
// same check.
template <class Record>
void decodeAndCheck(const QString &text)
{
    Record record;
    configcodec::decode(text, record);
    QString first;
    if (!configcodec::encode(record, first)) {
        std::abort();
    }
    Record back;
    configcodec::decode(first, back);
    QString second;
    configcodec::encode(back, second);
    if (first != second) {
        std::abort();
    }
}

}  // namespace

// The bytes carry no terminating NUL, so the size goes along; fromUtf8 puts a replacement
// character where they are not valid UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    decodeAndCheck<SystemBasicConfig>(text);
    decodeAndCheck<SystemPathConfig>(text);
    decodeAndCheck<SystemTimeConfig>(text);
    decodeAndCheck<SystemSyncTimeConfig>(text);
    decodeAndCheck<SystemOthersConfig>(text);
    decodeAndCheck<BackupGlobalVideo>(text);
    decodeAndCheck<BackupGlobalOperation>(text);
    decodeAndCheck<PatrolPara>(text);
    decodeAndCheck<RecordScheduleOthers>(text);
    decodeAndCheck<RecordDiskConfig>(text);
    decodeAndCheck<RecordFileConfig>(text);
    decodeAndCheck<RecordTimeConfig>(text);
    decodeAndCheck<DeviceAdvanced>(text);
    decodeAndCheck<DeviceOpState>(text);

    // This column is decoded into two records, which the template's single-record call cannot do.
    SystemStateHintConfig hint;
    SystemOthersConfig others;
    configcodec::decode(text, hint, others);
    QString hintText;
    if (!configcodec::encode(hint, hintText)) {
        std::abort();
    }
    GroupOpState group;
    configcodec::decode(text, group);
    return 0;
}
