// ctest-labels: tsan
// Month and day queries of a Drevik device over the real libdrevik and the
// fake camera's recordings: the request texts, results in several messages,
// empty answers, answers cut short or never given, results that must change
// nothing, and queries that run at once. The threads meet only through std
// and pthread primitives.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "drevikdevicefixture.h"
#include "drevikvodsupport.h"

namespace {

using fake_drevik::Camera;
using fake_drevik::localSeconds;
using fake_drevik::localText;
using fake_drevik::recording;
using lantest::Clock;
using lantest::requestJson;
using lantest::requestsOf;
using lantest::waitUntil;

// Drives month and day queries through a connected device and checks both what the caller gets
// back and what reached the camera. The camera either answers from its stored recordings, shaped
// by its script, or stays quiet while a test sends results by hand. A query first needs an
// acknowledgement and then results whose id matches its own; a month is complete with one day
// mask, a day once as many spans have come as "SumNum" announced. Queries block, so tests that
// must act during one run it on a thread, wait for its request to reach the camera, and read its
// outputs only after the join.
constexpr uint32_t kQuery = 0x11021000;
constexpr uint32_t kQueryReply = 0x11031000;

// The values go in unchecked, so a test can also ask for a year that no request text can hold.
VodQueryMonth month(uint32_t id, int year, int m) {
    VodQueryMonth q;
    q.queryId = id;
    q.year = year;
    q.month = m;
    return q;
}

// The whole local day.
VodQueryDay day(uint32_t id, int year, int m, int d, int pageSize = 0) {
    // Both ends lie inside the day: 5 May runs from 20240505T000000 to 20240505T235959, so a
    // recording on the 6th must stay out. A page size of 0 leaves the "PageSize" key out of the
    // request.
    VodQueryDay q;
    q.queryId = id;
    q.begin = QDateTime::fromSecsSinceEpoch(localSeconds(year, m, d));
    q.end = QDateTime::fromSecsSinceEpoch(localSeconds(year, m, d, 23, 59, 59));
    q.pageSize = pageSize;
    return q;
}

struct Span {
    int64_t begin, end;
    bool operator==(const Span& o) const { return begin == o.begin && end == o.end; }
};

// Keeps the order of the list, so comparing the result with the stored spans checks order and
// duplicates as well as content.
std::vector<Span> spansOf(const QList<VodFragment>& fragments) {
    std::vector<Span> out;
    for (const VodFragment& f : fragments) out.push_back({f.begin.toSecsSinceEpoch(), f.end.toSecsSinceEpoch()});
    return out;
}

// `count` recordings of ten minutes, every half hour from midnight.
std::vector<Span> addDay(Camera& camera, uint8_t channel, int year, int m, int d, int count) {
    // Index 3 gives 01:30 to 01:40, and index 24, the last of 25, gives 12:00 to 12:10. A count
    // above 48 would run past hour 23. The spans are returned in the order they were added, ready
    // to compare with spansOf.
    std::vector<Span> spans;
    for (int i = 0; i < count; ++i) {
        const int64_t begin = localSeconds(year, m, d, i / 2, (i % 2) * 30);
        spans.push_back({begin, begin + 600});
        camera.recordings().add(channel, recording(begin, begin + 600));
    }
    return spans;
}

// A result message as a camera sends it: token 0, the id in the value field.
bool sendResult(Camera& camera, uint8_t channel, uint32_t id, const std::string& text) {
    // Goes out whatever the camera's script says, so a test decides the moment, the id and the
    // text itself. The length must match the text, which may be broken JSON on purpose.
    fake_drevik::AppHead head;
    head.command = kQueryReply;
    head.result = 100;
    head.value = id;
    head.length = static_cast<uint32_t>(text.size());
    return camera.sendApp(channel, 16, head, fake_drevik::Bytes(text.begin(), text.end()));
}

// Gives one list item without a comma; the caller joins the items and closes the list.
std::string spanText(const Span& s) {
    return "{\"BeginTime\":\"" + localText(s.begin) + "\",\"EndTime\":\"" + localText(s.end) + "\"}";
}

class DrevikVodQuery : public lantest::DrevikDeviceTest {};

// The days come back as a bit mask with bit 0 for the 1st: recordings on the 1st and 3rd give 1 +
// 4 = 5. The June recording must add nothing; its 2nd would set bit 1 and make the result 7.
TEST_F(DrevikVodQuery, MonthSendsItsNumberAndReturnsTheDays) {
    Camera camera;
    camera.recordings().add(0, recording(localSeconds(2024, 5, 1, 10), localSeconds(2024, 5, 1, 11)));
    camera.recordings().add(0, recording(localSeconds(2024, 5, 3, 8), localSeconds(2024, 5, 3, 9)));
    camera.recordings().add(0, recording(localSeconds(2024, 6, 2, 8), localSeconds(2024, 6, 2, 9)));
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    // No mask of days equals -1, so a value left unwritten would show.
    int days = -1;
    ASSERT_EQ(device->vodQueryMonth(0, month(7, 2024, 5), days, 5000), Success);
    EXPECT_EQ(days, 5) << "the 1st and the 3rd";
    const auto sent = requestsOf(camera, kQuery);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].head.value, 7u);
    EXPECT_EQ(sent[0].channel, 0);
    const QJsonObject json = requestJson(sent[0]);
    EXPECT_EQ(json.value("QueryType").toInt(), 1);
    // Year times 100 plus month: 2024 * 100 + 5.
    EXPECT_EQ(json.value("Month").toInt(), 202405);
    EXPECT_EQ(device->getVodRequestKind(0, 7), -1) << "released";
}

TEST_F(DrevikVodQuery, RequestsThatCannotBeMadeSendNothing) {
    Camera camera;
    camera.recordings().serve(true);
    auto device = connectedDevice(camera, 1);
    ASSERT_TRUE(device);
    // Marks that a refused call must leave alone: a number no query here returns and a list with
    // one element. They are checked after the refusals on a live connection and again after the
    // disconnect.
    int days = 42;
    QList<VodFragment> fragments{VodFragment{}};
    // A month number that leaves 32 bits builds no text.
    EXPECT_EQ(device->vodQueryMonth(0, month(1, 30000000, 5), days, 1000), BuildFailed);
    // The number would be 30000000 * 100 + 5 = 3000000005, above the largest signed 32-bit value,
    // 2147483647.
    EXPECT_EQ(logCount("build vod query month err -1"), 1);
    // The device has one channel, so 1 is the first number past the end.
    EXPECT_EQ(device->vodQueryMonth(1, month(2, 2024, 5), days, 1000), InvalidParam);
    EXPECT_EQ(device->vodQueryDay(3, day(3, 2024, 5, 5), fragments, 1000), InvalidParam);
    EXPECT_EQ(logCount("create vod qry month invalid channel 1"), 1);
    EXPECT_EQ(logCount("create vod qry day invalid channel 3"), 1);
    EXPECT_EQ(days, 42);
    EXPECT_EQ(fragments.size(), 1);
    device->disconnect();
    EXPECT_EQ(device->vodQueryMonth(0, month(4, 2024, 5), days, 1000), NotConnected);
    EXPECT_EQ(device->vodQueryDay(0, day(5, 2024, 5, 5), fragments, 1000), NotConnected);
    EXPECT_EQ(days, 42);
    EXPECT_EQ(fragments.size(), 1);
    // Covers the whole test: none of the five calls may have reached the camera, neither before
    // nor after the disconnect.
    EXPECT_TRUE(requestsOf(camera, kQuery).empty());
}

// A day query must return once the announced number of spans is in. With page size 10 the 25 spans
// come as 10, 10 and 5; without a page size they come in one message.
TEST_F(DrevikVodQuery, DaySpansComeInOrderAsSoonAsTheLastMessageIsIn) {
    struct Case {
        const char* name;
        int pageSize;
        bool pageSizeSent;
    } const cases[] = {{"page size 10: three messages", 10, true}, {"page size 0: no key, one message", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new camera for each case keeps its request log separate, so exactly one request is
        // expected below.
        Camera camera;
        const std::vector<Span> stored = addDay(camera, 0, 2024, 5, 5, 25);
        // On the next day, so it must not appear among the results.
        camera.recordings().add(0, recording(localSeconds(2024, 5, 6, 1), localSeconds(2024, 5, 6, 2)));
        camera.recordings().script([](fake_drevik::QueryScript& s) { s.gap_ms = 100; });
        auto device = connectedDevice(camera);
        ASSERT_TRUE(device);
        QList<VodFragment> fragments;
        // The limit of 10 seconds lies well above the gaps of 100 ms between messages and well
        // below the time-out of 20 seconds, so it tells completion from waiting without depending
        // on a fast machine.
        const auto start = Clock::now();
        ASSERT_EQ(device->vodQueryDay(0, day(9, 2024, 5, 5, c.pageSize), fragments, 20000), Success);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "no wait for the time-out";
        EXPECT_EQ(spansOf(fragments), stored);
        const auto sent = requestsOf(camera, kQuery);
        ASSERT_EQ(sent.size(), 1u);
        const QJsonObject json = requestJson(sent[0]);
        EXPECT_EQ(json.value("QueryType").toInt(), 0);
        EXPECT_EQ(json.value("BeginTime").toString(), QString("20240505T000000"));
        EXPECT_EQ(json.value("EndTime").toString(), QString("20240505T235959"));
        // Asks for the key itself, since toInt() gives 0 for a missing key as well as for a page
        // size of 0.
        EXPECT_EQ(json.contains("PageSize"), c.pageSizeSent);
        if (c.pageSizeSent) {
            EXPECT_EQ(json.value("PageSize").toInt(), c.pageSize);
        }
    }
}

// There are two ways to say "nothing": an acknowledgement with code 137, or a normal
// acknowledgement followed by an empty result. Both count as success and must overwrite the
// caller's old values.
TEST_F(DrevikVodQuery, EmptyAnswers) {
    Camera camera;
    camera.recordings().serve(true);
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    // 137: the camera has no recordings.
    int days = 42;
    QList<VodFragment> fragments{VodFragment{}};
    EXPECT_EQ(device->vodQueryMonth(0, month(1, 2024, 5), days, 5000), Success);
    EXPECT_EQ(days, 0);
    EXPECT_EQ(device->vodQueryDay(0, day(2, 2024, 5, 5), fragments, 5000), Success);
    EXPECT_TRUE(fragments.isEmpty());
    EXPECT_EQ(logCount("(dkdvipl) 127.0.0.1 --> vod query day none"), 1);
    // Code 137 is not an error for a month query either, so no error line may appear.
    EXPECT_EQ(logCount("vod query month err"), 0);

    // "SumNum" 0 without "VodList": at once, with nothing.
    camera.recordings().script([](fake_drevik::QueryScript& s) { s.empty_code = 100; });
    // Filled again, because the first query has emptied it and an untouched list would otherwise
    // pass.
    fragments = {VodFragment{}};
    const auto start = Clock::now();
    EXPECT_EQ(device->vodQueryDay(0, day(3, 2024, 5, 5), fragments, 20000), Success);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(fragments.isEmpty());
    days = 42;
    EXPECT_EQ(device->vodQueryMonth(0, month(4, 2024, 5), days, 20000), Success);
    EXPECT_EQ(days, 0);
    // Still the one line from code 137; an empty result does not log it again.
    EXPECT_EQ(logCount("vod query day none"), 1);
}

// The reply to the request carries the month's answer in its own payload, and the query must take
// it from there.
TEST_F(DrevikVodQuery, AnAcknowledgementWithPayloadIsAResultToo) {
    Camera camera;
    camera.script([](fake_drevik::CameraScript& s) {
        // 1073741824 is 2 to the power of 30, so only bit 30 is set: the highest bit a month can
        // use, and still a positive 32-bit int.
        const std::string days = "{\"Days\":1073741824}";
        s.replies[kQuery].payload.assign(days.begin(), days.end());
    });
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    int days = 0;
    ASSERT_EQ(device->vodQueryMonth(0, month(5, 2024, 5), days, 5000), Success);
    EXPECT_EQ(days, 1 << 30) << "the 31st";
}

// Separates two failures. Once the request is acknowledged, a time-out gives Failed and still
// writes the outputs; without an acknowledgement the call gives DeviceError and leaves them as
// they were.
TEST_F(DrevikVodQuery, SilenceAfterTheAcknowledgement) {
    Camera camera;
    const std::vector<Span> stored = addDay(camera, 0, 2024, 5, 5, 25);
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);

    // No result at all: month 1 with days 0.
    camera.recordings().script([](fake_drevik::QueryScript& s) { s.messages = 0; });
    int days = 42;
    EXPECT_EQ(device->vodQueryMonth(0, month(1, 2024, 5), days, 300), Failed);
    EXPECT_EQ(days, 0);
    // Two of three messages: the day is not complete, what came is handed out.
    camera.recordings().script([](fake_drevik::QueryScript& s) { s.messages = 2; });
    QList<VodFragment> fragments;
    EXPECT_EQ(device->vodQueryDay(0, day(2, 2024, 5, 5, 10), fragments, 1500), Failed);
    // Two pages of 10 make 20 of the 25 announced spans, in stored order.
    EXPECT_EQ(spansOf(fragments), std::vector<Span>(stored.begin(), stored.begin() + 20));
    // No acknowledgement within the library's wait.
    camera.script([](fake_drevik::CameraScript& s) { s.replies[kQuery].answer = false; });
    days = 42;
    EXPECT_EQ(device->vodQueryMonth(0, month(3, 2024, 5), days, 300), DeviceError);
    // Unlike the first query, which timed out after its acknowledgement and wrote 0.
    EXPECT_EQ(days, 42);
    EXPECT_EQ(logCount("127.0.0.1 --> vod query month err 114"), 1);
    // Each way of failing must release its record too, or the id would stay taken.
    for (uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(device->getVodRequestKind(0, id), -1);
}

// Results that do not parse, that fail at their third item, that name
// another id, or whose count is below the spans: nothing of them is kept.
TEST_F(DrevikVodQuery, BadResultsChangeNothing) {
    // Both queries stay open while wrong results arrive, and only the last message for each may
    // count. A stray span in the day record would raise its total above the announced 3, so the
    // query would fail instead of succeeding.
    Camera camera;
    camera.recordings().serve(true);
    // The camera acknowledges as usual but sends no results of its own. With its default answer
    // for an empty store, code 137, both queries would end before the first hand-made message.
    camera.recordings().script([](fake_drevik::QueryScript& s) {
        s.messages = 0;
        s.empty_code = 100;
    });
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    const Span a{localSeconds(2024, 5, 5, 1), localSeconds(2024, 5, 5, 2)};
    const Span b{localSeconds(2024, 5, 5, 3), localSeconds(2024, 5, 5, 4)};
    const Span c{localSeconds(2024, 5, 5, 5), localSeconds(2024, 5, 5, 6)};
    // The begin time is not in the form 20240505T070000, so this item fails after the two good
    // ones before it have been read.
    const std::string broken = "{\"BeginTime\":\"2024-05-05 07:00\",\"EndTime\":\"20240505T080000\"}";

    QList<VodFragment> fragments;
    WyvRetError dayResult = Failed;
    std::thread dayQuery([&] { dayResult = device->vodQueryDay(0, day(31, 2024, 5, 5), fragments, 15000); });
    int days = 0;
    WyvRetError monthResult = Failed;
    std::thread monthQuery([&] { monthResult = device->vodQueryMonth(0, month(32, 2024, 5), days, 15000); });
    // Both requests must have arrived before any result goes out, so that the messages meet
    // queries that are already waiting.
    ASSERT_TRUE(camera.waitFor([](const Camera& cam) { return requestsOf(cam, kQuery).size() == 2; }));
    // Announces three spans and gives two, with the list left open: closing it with the broken
    // item makes a bad message, closing it with span c makes the good one.
    const std::string day3 = "{\"SumNum\":3,\"VodList\":[" + spanText(a) + "," + spanText(b) + ",";
    // Five texts go to both ids: no JSON, JSON cut short, a bad third item, a list without its
    // count, and a day mask given as a string. Each query therefore also gets texts meant for the
    // other kind.
    for (const std::string& text :
         {std::string("not json at all"), std::string("{\"SumNum\":3,\"VodList\":["), day3 + broken + "]}",
          std::string("{\"VodList\":[") + spanText(a) + "]}", std::string("{\"Days\":\"5\"}")})
        for (uint32_t id : {31u, 32u}) ASSERT_TRUE(sendResult(camera, 0, id, text));
    // Well formed, but no query has id 99, so the id alone must keep these two out.
    ASSERT_TRUE(sendResult(camera, 0, 99, "{\"SumNum\":1,\"VodList\":[" + spanText(c) + "]}"));
    ASSERT_TRUE(sendResult(camera, 0, 99, "{\"Days\":7}"));
    // The good ones come last, without a terminator.
    ASSERT_TRUE(sendResult(camera, 0, 31, day3 + spanText(c) + "]}"));
    ASSERT_TRUE(sendResult(camera, 0, 32, "{\"Days\":5}"));
    dayQuery.join();
    monthQuery.join();
    EXPECT_EQ(dayResult, Success);
    // Each span appears once: a and b from the rejected message must not come before those of the
    // good one.
    EXPECT_EQ(spansOf(fragments), (std::vector<Span>{a, b, c}));
    EXPECT_EQ(monthResult, Success);
    EXPECT_EQ(days, 5);

    // More spans than announced: never complete; the query ends at its time-out.
    std::thread overfull([&] { dayResult = device->vodQueryDay(0, day(33, 2024, 5, 5), fragments, 1500); });
    // The log still holds the two earlier requests, so this one is the third.
    ASSERT_TRUE(camera.waitFor([](const Camera& cam) { return requestsOf(cam, kQuery).size() == 3; }));
    ASSERT_TRUE(sendResult(camera, 0, 33, "{\"SumNum\":1,\"VodList\":[" + spanText(a) + "," + spanText(b) + "]}"));
    overfull.join();
    EXPECT_EQ(dayResult, Failed);
    // The two spans are handed out although the query failed, and they replace the three left in
    // the list by the first query.
    EXPECT_EQ(spansOf(fragments), (std::vector<Span>{a, b}));
}

// Ids 41 and 42 share channel 0, while 43 and the month query 44 use channel 1, so results must be
// told apart by id, by channel and by kind.
TEST_F(DrevikVodQuery, QueriesOfSeveralIdsAndChannelsRunAtOnce) {
    Camera camera;
    const std::vector<Span> fifth = addDay(camera, 0, 2024, 5, 5, 3);
    const std::vector<Span> sixth = addDay(camera, 0, 2024, 5, 6, 2);
    const std::vector<Span> other = addDay(camera, 1, 2024, 5, 9, 4);
    camera.recordings().script([](fake_drevik::QueryScript& s) {
        // One span per message with 300 ms between messages stretches the answers out, so that
        // they have time to overlap.
        s.gap_ms = 300;
        s.page_size = 1;
    });
    auto device = connectedDevice(camera, 2);
    ASSERT_TRUE(device);
    struct Query {
        unsigned channel;
        VodQueryDay query;
        std::vector<Span> expected;
        QList<VodFragment> got;
        WyvRetError result = Failed;
    };
    // Filled completely before the first thread starts: the threads hold references to the
    // elements, and a growing vector would move them. Each thread writes only its own element.
    std::vector<Query> queries{{0, day(41, 2024, 5, 5), fifth, {}},
                               {0, day(42, 2024, 5, 6), sixth, {}},
                               {1, day(43, 2024, 5, 9), other, {}}};
    int days = 0;
    WyvRetError monthResult = Failed;
    std::vector<std::thread> threads;
    for (Query& q : queries)
        threads.emplace_back([&] { q.result = device->vodQueryDay(q.channel, q.query, q.got, 20000); });
    threads.emplace_back([&] { monthResult = device->vodQueryMonth(1, month(44, 2024, 5), days, 20000); });
    // The results may be read only after all threads have been joined.
    for (std::thread& t : threads) t.join();
    for (Query& q : queries) {
        SCOPED_TRACE(q.query.queryId);
        EXPECT_EQ(q.result, Success);
        EXPECT_EQ(spansOf(q.got), q.expected);
    }
    EXPECT_EQ(monthResult, Success);
    // The 9th is bit 8, or 256. Days 5 and 6 belong to channel 0 and must not show here.
    EXPECT_EQ(days, 1 << 8);
}

// While an id is pending, another query of the same kind with that id must fail at once, without
// sending anything and without disturbing the first.
TEST_F(DrevikVodQuery, ASecondQueryWithAPendingIdIsRefused) {
    Camera camera;
    addDay(camera, 0, 2024, 5, 5, 2);
    camera.recordings().script([](fake_drevik::QueryScript& s) { s.messages = 0; });
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    struct Case {
        const char* name;
        std::function<WyvRetError(int waitMs)> query;
        const char* refusal;
    } const cases[] = {
        {"month",
         [&](int waitMs) {
             int days = 0;
             return device->vodQueryMonth(0, month(21, 2024, 5), days, waitMs);
         },
         "vod qry month pending 21"},
        {"day",
         [&](int waitMs) {
             QList<VodFragment> fragments;
             return device->vodQueryDay(0, day(21, 2024, 5, 5), fragments, waitMs);
         },
         "vod qry day pending 21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because the end of the previous round lets all messages
        // through.
        camera.recordings().script([](fake_drevik::QueryScript& s) { s.messages = 0; });
        // The log runs on across the cases: the month round leaves two requests, its first and its
        // last, so the day round starts from 2.
        const size_t before = requestsOf(camera, kQuery).size();
        WyvRetError first = Success;
        std::thread pending([&] { first = c.query(3000); });
        // The second call must find the first one's record in place, so it waits until that
        // request has arrived.
        ASSERT_TRUE(camera.waitFor([&](const Camera& cam) { return requestsOf(cam, kQuery).size() == before + 1; }));
        EXPECT_EQ(c.query(3000), Failed);
        // A refusal and a time-out both return Failed; only this line shows that the second call
        // was refused.
        EXPECT_EQ(logCount(c.refusal), 1);
        EXPECT_EQ(requestsOf(camera, kQuery).size(), before + 1) << "nothing sent";
        pending.join();
        EXPECT_EQ(first, Failed) << "its own record still ran into the time-out";
        // Released: the id is free again.
        camera.recordings().script([](fake_drevik::QueryScript& s) { s.messages = -1; });
        // With -1 the camera sends every message, so the same id now gets a full answer.
        EXPECT_EQ(c.query(5000), Success);
    }
}

}  // namespace
