// Builders of the playback request texts.
#include <cstdint>

#include "core_common/jsonwriter.h"
#include "core_common/wyvmessageparse.h"

using msgps::JsonObject;
using msgps::timeText;

namespace {

void addTimeRange(JsonObject& json, const QDateTime& begin, const QDateTime& end) {
    json.text("BeginTime", timeText(begin));
    json.text("EndTime", timeText(end));
}

// Download and start name the main stream of the first lens, then the range.
void addMainStreamRange(JsonObject& json, const QDateTime& begin, const QDateTime& end) {
    json.number("Stream", 0);
    json.number("LensID", 0);
    addTimeRange(json, begin, end);
}

}  // namespace

int WyvMessageParse::buildVodDownload(const VodDownloadPara& para, char* out, int capacity) {
    JsonObject json;
    addMainStreamRange(json, para.begin, para.end);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildVodQueryDay(const VodQueryDay& para, char* out, int capacity) {
    JsonObject json;
    json.number("QueryType", 0);
    addTimeRange(json, para.begin, para.end);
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
    addMainStreamRange(json, para.begin, para.end);
    json.text("SeekTime", timeText(para.seek));
    return json.finish(out, capacity);
}
