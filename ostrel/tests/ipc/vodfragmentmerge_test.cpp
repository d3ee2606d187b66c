// The day query's span merge and the playback records as they travel in
// variants.
#include <QSequentialIterable>
#include <QVariant>

#include <gtest/gtest.h>

#include "core_common/wyvmessagepara.h"
#include "ipc/ipcevent.h"
#include "ipc/vodfragmentmerge.h"
#include "support/testapplication.h"

namespace {

struct Span {
    qint64 begin;
    qint64 end;
    bool operator==(const Span &o) const { return begin == o.begin && end == o.end; }
};

std::ostream &operator<<(std::ostream &out, const Span &s)
{
    return out << "[" << s.begin << ", " << s.end << "]";
}

// Seconds of the day from 10:00 on, with minutes and seconds.
constexpr qint64 kTen = 1767261600;  // some day, 10:00 UTC
constexpr qint64 at(int hour, int minute)
{
    return kTen + (hour - 10) * 3600 + minute * 60;
}

QList<VodFragment> fragmentsOf(const std::vector<Span> &spans)
{
    QList<VodFragment> out;
    for (const Span &s : spans) {
        out.append(vodFragmentFromSpan(VodDaySpan{s.begin, s.end}));
    }
    return out;
}

std::vector<Span> spansOf(const QList<VodFragment> &fragments)
{
    std::vector<Span> out;
    for (const VodFragment &f : fragments) {
        const VodDaySpan s = vodSpanFromFragment(f);
        out.push_back({s.begin, s.end});
    }
    return out;
}

TEST(VodFragmentMerge, JoinsSpansOnTheirSeconds)
{
    struct Case {
        const char *name;
        std::vector<Span> in;
        std::vector<Span> out;
    } const cases[] = {
        {"none", {}, {}},
        {"one", {{at(10, 0), at(10, 30)}}, {{at(10, 0), at(10, 30)}}},
        {"touching and apart",
         {{at(10, 0), at(10, 30)}, {at(10, 30), at(11, 0)}, {at(11, 5), at(11, 10)}},
         {{at(10, 0), at(11, 0)}, {at(11, 5), at(11, 10)}}},
        {"the same in descending order",
         {{at(11, 5), at(11, 10)}, {at(10, 30), at(11, 0)}, {at(10, 0), at(10, 30)}},
         {{at(10, 0), at(11, 0)}, {at(11, 5), at(11, 10)}}},
        {"a gap kept when the answer is shuffled",
         {{at(10, 30), at(11, 0)}, {at(12, 0), at(12, 10)}, {at(10, 0), at(10, 20)}},
         {{at(10, 0), at(10, 20)}, {at(10, 30), at(11, 0)}, {at(12, 0), at(12, 10)}}},
        {"overlapping", {{at(10, 0), at(10, 40)}, {at(10, 20), at(11, 0)}}, {{at(10, 0), at(11, 0)}}},
        {"nested", {{at(10, 0), at(11, 0)}, {at(10, 10), at(10, 20)}, {at(11, 0), at(11, 0)}},
         {{at(10, 0), at(11, 0)}}},
        {"one second apart stays apart", {{at(10, 0), at(10, 1)}, {at(10, 1) + 1, at(10, 2)}},
         {{at(10, 0), at(10, 1)}, {at(10, 1) + 1, at(10, 2)}}},
        {"begin after end, alone", {{at(11, 0), at(10, 0)}}, {{at(11, 0), at(10, 0)}}},
        {"begin after end, inside a span", {{at(10, 0), at(12, 0)}, {at(11, 0), at(10, 30)}},
         {{at(10, 0), at(12, 0)}}},
        {"begin after end takes in nothing that follows",
         {{at(10, 0), at(9, 0)}, {at(10, 10), at(10, 20)}},
         {{at(10, 0), at(9, 0)}, {at(10, 10), at(10, 20)}}},
        {"negative seconds", {{-100, -50}, {-60, 10}}, {{-100, 10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spansOf(mergeVodFragments(fragmentsOf(c.in))), c.out);
    }
}

TEST(VodFragmentMerge, InvalidTimesCountAsTheEpoch)
{
    const QList<VodFragment> in = {VodFragment{}, vodFragmentFromSpan(VodDaySpan{0, 30})};
    EXPECT_EQ(spansOf(mergeVodFragments(in)), (std::vector<Span>{{0, 30}}));
}

TEST(VodFragmentMerge, ThousandsOfFragmentsInReverse)
{
    std::vector<Span> spans;
    for (int i = 4999; i >= 0; --i) {
        spans.push_back({kTen + i * 20, kTen + i * 20 + (i % 2 ? 20 : 10)});
    }
    // Odd spans reach the next one; even ones leave a gap of 10 s: the first
    // and the last stay alone, the others go in pairs.
    const std::vector<Span> merged = spansOf(mergeVodFragments(fragmentsOf(spans)));
    ASSERT_EQ(merged.size(), 2501u);
    EXPECT_EQ(merged.front(), (Span{kTen, kTen + 10}));
    EXPECT_EQ(merged[1], (Span{kTen + 20, kTen + 50}));
}

TEST(PlaybackRecords, TravelInVariantsByName)
{
    IPCEvent::Instance();  // registers the records
    EXPECT_EQ(QMetaType::type("VodQueryMonth"), qMetaTypeId<VodQueryMonth>());
    EXPECT_EQ(QMetaType::type("VodQueryDay"), qMetaTypeId<VodQueryDay>());
    EXPECT_EQ(QMetaType::type("QList<VodFragment>"), qMetaTypeId<QList<VodFragment>>());

    VodQueryDay day;
    day.queryId = 7;
    day.begin = QDateTime::fromSecsSinceEpoch(kTen);
    day.end = day.begin.addSecs(86399);
    day.pageSize = 3;
    const VodQueryDay back = QVariant::fromValue(day).value<VodQueryDay>();
    EXPECT_EQ(back.queryId, 7u);
    EXPECT_EQ(back.end, day.end);
    EXPECT_EQ(back.pageSize, 3);
    // Another type gives a query of zeros.
    const VodQueryMonth none = QVariant(QStringLiteral("2026-12")).value<VodQueryMonth>();
    EXPECT_EQ(none.queryId, 0u);
    EXPECT_EQ(none.year, 0);
    EXPECT_EQ(none.month, 0);

    // The receiver iterates the list without knowing its element type.
    const QVariant list = QVariant::fromValue(fragmentsOf({{at(10, 0), at(10, 30)}, {at(11, 0), at(11, 5)}}));
    ASSERT_TRUE(list.canConvert<QVariantList>());
    std::vector<Span> seen;
    for (const QVariant &item : list.value<QSequentialIterable>()) {
        const VodDaySpan s = vodSpanFromFragment(item.value<VodFragment>());
        seen.push_back({s.begin, s.end});
    }
    EXPECT_EQ(seen, (std::vector<Span>{{at(10, 0), at(10, 30)}, {at(11, 0), at(11, 5)}}));
}

}  // namespace
