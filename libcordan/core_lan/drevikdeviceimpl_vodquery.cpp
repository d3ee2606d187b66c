// Month and day queries of the camera's recordings. The request leaves
// through drevik_vod_query, which returns at the camera's acknowledgement;
// the results come afterwards, in one or more messages, to handleVodQuery on
// the library's thread. The caller meanwhile waits on the auto-reset event of
// the query's record in the request logs.
#include <algorithm>
#include <climits>

#include <ostrel/autoevent.h>

#include "core_base/cordanlog.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/drevikdevicelog.h"

using namespace drevikdevicelog;

namespace {

// The camera has no recordings for the query: an empty answer.
constexpr int kNoRecordings = 137;
// A span every nine seconds of a whole day: a camera that sends more is not
// answering, and its messages must not grow the record without end.
constexpr int kMaxDaySpans = 10000;

}  // namespace

// ---- request logs ----

int DrevikDeviceImpl::getVodRequestKind(unsigned channel, unsigned queryId) {
    std::lock_guard<std::mutex> lock(vodMutex_);
    if (channel >= vodRequestLogs_.size()) return -1;
    const VodRequestLogs& logs = vodRequestLogs_[channel];
    if (logs.month.count(queryId)) return 1;
    if (logs.day.count(queryId)) return 0;
    return -1;
}

namespace {

// The record helpers of both kinds of query; `table` is the channel's table
// of that kind, `mutex` the VOD mutex.

template <class Table, class Record>
WyvRetError storeRecord(std::mutex& mutex, Table& table, uint32_t queryId, Record&& record, const char* pendingText) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A second record under a pending id would take the first one's
        // place, and its event would neither be signalled nor closed.
        if (!table.count(queryId)) {
            table.emplace(queryId, std::forward<Record>(record));
            return Success;
        }
    }
    ostrel::autoevent::close(record.event);
    CORDAN_ERROR(kTag) << QString("%1%2").arg(QString::fromLatin1(pendingText)).arg(queryId);
    return Failed;
}

template <class Table>
ostrel::autoevent::Event* eventOf(std::mutex& mutex, Table& table, uint32_t queryId) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = table.find(queryId);
    return found != table.end() ? found->second.event : nullptr;
}

// Waits on the record's event, then hands the record to `read` under the
// mutex; false when there is no record (after `missingText`).
template <class Table, class Read>
bool waitRecord(std::mutex& mutex, Table& table, uint32_t queryId, int timeoutMs, const char* missingText,
                Read&& read) {
    ostrel::autoevent::Event* event = eventOf(mutex, table, queryId);
    if (!event) {
        CORDAN_ERROR(kTag) << missingText;
        return false;
    }
    // Only the query that made the record releases it: the event outlives the wait.
    ostrel::autoevent::wait(event, timeoutMs);
    std::lock_guard<std::mutex> lock(mutex);
    auto found = table.find(queryId);
    return found != table.end() && read(found->second);
}

template <class Table>
void releaseRecord(std::mutex& mutex, Table& table, uint32_t queryId) {
    ostrel::autoevent::Event* event = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = table.find(queryId);
        if (found == table.end()) return;
        event = found->second.event;
        table.erase(found);
    }
    ostrel::autoevent::close(event);
}

}  // namespace

WyvRetError DrevikDeviceImpl::createVodQryMonthReqLog(unsigned channel, const VodQueryMonth& query) {
    if (channel >= vodRequestLogs_.size()) {
        CORDAN_ERROR(kTag) << QString("create vod qry month invalid channel %1").arg(channel);
        return InvalidParam;
    }
    VodQryMonthReqLog record;
    record.event = ostrel::autoevent::create();
    if (!record.event) {
        CORDAN_ERROR(kTag) << "create vod qry month event null";
        return Failed;
    }
    record.query = query;
    return storeRecord(vodMutex_, vodRequestLogs_[channel].month, query.queryId, std::move(record),
                       "vod qry month pending ");
}

WyvRetError DrevikDeviceImpl::createVodQryDayReqLog(unsigned channel, const VodQueryDay& query) {
    if (channel >= vodRequestLogs_.size()) {
        CORDAN_ERROR(kTag) << QString("create vod qry day invalid channel %1").arg(channel);
        return InvalidParam;
    }
    VodQryDayReqLog record;
    record.event = ostrel::autoevent::create();
    if (!record.event) {
        CORDAN_ERROR(kTag) << "create vod qry day event null";
        return Failed;
    }
    record.query = query;
    return storeRecord(vodMutex_, vodRequestLogs_[channel].day, query.queryId, std::move(record),
                       "vod qry day pending ");
}

bool DrevikDeviceImpl::waitVodQryMonthResult(unsigned channel, unsigned queryId, int timeoutMs, int& days) {
    if (channel >= vodRequestLogs_.size()) {
        CORDAN_ERROR(kTag) << QString("wait vod qry month invalid channel %1").arg(channel);
        return false;
    }
    return waitRecord(vodMutex_, vodRequestLogs_[channel].month, queryId, timeoutMs,
                      "get wait vod qry month event null", [&](const VodQryMonthReqLog& record) {
                          days = record.days;
                          return record.done;
                      });
}

bool DrevikDeviceImpl::waitVodQryDayResult(unsigned channel, unsigned queryId, int timeoutMs,
                                           QList<VodFragment>& fragments) {
    if (channel >= vodRequestLogs_.size()) {
        CORDAN_ERROR(kTag) << QString("wait vod qry day invalid channel %1").arg(channel);
        return false;
    }
    return waitRecord(vodMutex_, vodRequestLogs_[channel].day, queryId, timeoutMs,
                      "get wait vod qry day event null", [&](const VodQryDayReqLog& record) {
                          fragments = record.fragments;
                          // An answer cut short is no complete day: what came, and false.
                          return record.done;
                      });
}

void DrevikDeviceImpl::releaseVodQryMonthReqLog(unsigned channel, unsigned queryId) {
    if (channel >= vodRequestLogs_.size()) {
        CORDAN_ERROR(kTag) << QString("release vod qry month invalid channel %1").arg(channel);
        return;
    }
    releaseRecord(vodMutex_, vodRequestLogs_[channel].month, queryId);
}

void DrevikDeviceImpl::releaseVodQryDayReqLog(unsigned channel, unsigned queryId) {
    if (channel >= vodRequestLogs_.size()) {
        CORDAN_ERROR(kTag) << QString("release vod qry day invalid channel %1").arg(channel);
        return;
    }
    releaseRecord(vodMutex_, vodRequestLogs_[channel].day, queryId);
}

// ---- the queries ----

WyvRetError DrevikDeviceImpl::runVodQuery(unsigned channel, uint32_t queryId, const VodQueryKind& kind) {
    mirv_session_s* session = nullptr;
    const WyvRetError open = openCommand(session);
    if (open != Success) return open;
    Message request;
    if (!buildPayload(kind.buildText, kind.build, request)) return BuildFailed;
    // Before the request leaves: a result that comes at once finds its record.
    const WyvRetError created = kind.create();
    if (created != Success) return created;

    const int code = drevik_vod_query(session, static_cast<uint8_t>(channel), queryId,
                                      reinterpret_cast<const uint8_t*>(request.text), request.length);
    if (code == MIRV_RET_SUCCESS) {
        const bool done = kind.wait();
        kind.release();
        return done ? Success : Failed;
    }
    kind.release();
    if (code == kNoRecordings) {
        kind.none();
        return Success;
    }
    return finishCommand(code, kind.failText);
}

WyvRetError DrevikDeviceImpl::vodQueryMonth(unsigned channel, const VodQueryMonth& query, int& days, int waitMs) {
    const uint32_t id = query.queryId;
    return runVodQuery(
        channel, id,
        {"build vod query month err",
         [&](char* out, int capacity) { return WyvMessageParse::buildVodQueryMonth(query, out, capacity); },
         [&] { return createVodQryMonthReqLog(channel, query); },
         [&] {
             int result = 0;
             const bool done = waitVodQryMonthResult(channel, id, waitMs, result);
             days = result;
             return done;
         },
         [&] { releaseVodQryMonthReqLog(channel, id); }, [&] { days = 0; }, "%1 --> vod query month err %2"});
}

WyvRetError DrevikDeviceImpl::vodQueryDay(unsigned channel, const VodQueryDay& query, QList<VodFragment>& fragments,
                                          int waitMs) {
    const uint32_t id = query.queryId;
    return runVodQuery(
        channel, id,
        {"build vod query day err",
         [&](char* out, int capacity) { return WyvMessageParse::buildVodQueryDay(query, out, capacity); },
         [&] { return createVodQryDayReqLog(channel, query); },
         [&] {
             QList<VodFragment> gathered;
             const bool done = waitVodQryDayResult(channel, id, waitMs, gathered);
             fragments = gathered;
             return done;
         },
         [&] { releaseVodQryDayReqLog(channel, id); },
         [&] {
             CORDAN_INFO(kTag) << QString("%1 --> vod query day none").arg(getDebugTitle());
             fragments.clear();
         },
         "%1 --> vod query day err %2"});
}

// ---- results (library thread) ----

void DrevikDeviceImpl::handleVodQuery(unsigned channel, unsigned queryId, const unsigned char* reply,
                                      unsigned length) {
    if (channel >= vodRequestLogs_.size()) {
        CORDAN_ERROR(kTag) << QString("vod query invalid channel %1").arg(channel);
        return;
    }
    const int kind = getVodRequestKind(channel, queryId);
    if (kind < 0 || !reply) return;
    const char* text = reinterpret_cast<const char*>(reply);
    const int size = static_cast<int>(std::min<unsigned>(length, INT_MAX));

    if (kind == 1) {
        VodQueryMonthResult result;
        if (WyvMessageParse::parseVodQueryMonthResult(text, size, result) != 0) return;
        std::lock_guard<std::mutex> lock(vodMutex_);
        auto found = vodRequestLogs_[channel].month.find(queryId);
        if (found == vodRequestLogs_[channel].month.end()) return;
        found->second.days = result.days;
        found->second.done = true;
        ostrel::autoevent::signal(found->second.event);
        return;
    }
    // A fresh record per message: the parser may leave spans read before a
    // failing item in it, and those must not join the answer.
    VodQueryDayResult result;
    if (WyvMessageParse::parseVodQueryDayResult(text, size, result) != 0) return;
    QList<VodFragment> converted;
    converted.reserve(result.spans.size());
    for (const VodDaySpan& span : result.spans) converted.append(vodFragmentFromSpan(span));
    std::lock_guard<std::mutex> lock(vodMutex_);
    auto found = vodRequestLogs_[channel].day.find(queryId);
    if (found == vodRequestLogs_[channel].day.end()) return;
    VodQryDayReqLog& record = found->second;
    if (record.fragments.size() + converted.size() > kMaxDaySpans) {
        CORDAN_ERROR(kTag) << QString("vod query day %1 spans over %2").arg(queryId).arg(kMaxDaySpans);
        return;
    }
    record.total = result.sumNum;
    record.fragments.append(converted);
    record.done = record.fragments.size() == record.total;
    if (record.done) ostrel::autoevent::signal(record.event);
}
