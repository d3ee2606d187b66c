// Builders of the playback request texts.
#include <cstdint>

#include "core_common/jsonwriter.h"
#include "core_common/wyvmessageparse.h"

using msgps::JsonObject;
using msgps::timeText;

int WyvMessageParse::buildVodDownload(const VodDownloadPara& para, char* out, int capacity) {
    JsonObject json;
    json.number("Stream", 0);
    json.number("LensID", 0);
    json.text("BeginTime", timeText(para.begin));
    json.text("EndTime", timeText(para.end));
    return json.finish(out, capacity);
}

int WyvMessageParse::buildVodQueryDay(const VodQueryDay& para, char* out, int capacity) {
    JsonObject json;
    json.number("QueryType", 0);
    json.text("BeginTime", timeText(para.begin));
    json.text("EndTime", timeText(para.end));
    if (para.pageSize > 0) json.number("PageSize", para.pageSize);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildVodQueryMonth(const VodQueryMonth& para, char* out, int capacity) {
    // A year far outside the calendar would overflow the number.
    const int64_t month = int64_t{para.year} * 100 + para.month;
    if (month < INT32_MIN || month > INT32_MAX) return -1;
    JsonObject json;
    json.number("QueryType", 1);
    json.number("Month", static_cast<int32_t>(month));
    return json.finish(out, capacity);
}

int WyvMessageParse::buildVodSeek(const QDateTime& position, char* out, int capacity) {
    JsonObject json;
    json.text("SeekTime", timeText(position));
    return json.finish(out, capacity);
}

int WyvMessageParse::buildVodSpeed(int speed, char* out, int capacity) {
    JsonObject json;
    json.number("Speed", speed);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildVodStart(const VodStartPara& para, char* out, int capacity) {
    JsonObject json;
    json.number("Stream", 0);
    json.number("LensID", 0);
    json.text("BeginTime", timeText(para.begin));
    json.text("EndTime", timeText(para.end));
    json.text("SeekTime", timeText(para.seek));
    return json.finish(out, capacity);
}
