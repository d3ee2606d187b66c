// Countries and regions against the fake cloud: how many country-list
// requests a total costs, the list's text and its entries in both
// languages, the regions' addresses, and that both queries stay on
// cloud_default_url. Requests meet in Qt's network layer: no tsan label.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "cloud/cloudtest.h"
#include "core_cloud/qorv/qorvnetsdk.h"

namespace {

using cloudtest::CloudUnderTest;
using fake_http::ReplyMode;
using fake_http::RouteScript;

// Entry i takes the number 1000 + i and texts that end in i, so the entries of one list differ
// from each other; the braces fill the struct by position. With n = 0 the list is empty.
std::vector<fake_cloud::Country> countries(int n) {
    std::vector<fake_cloud::Country> out;
    for (int i = 0; i < n; ++i)
        out.push_back({1000 + i, "C" + std::to_string(i), "国" + std::to_string(i), "Land " + std::to_string(i),
                       "G" + std::to_string(i), "L" + std::to_string(i)});
    return out;
}

// gtest builds a new fixture object for each test, so t_ and the fake cloud reached through it are
// made anew in SetUp and go away with the fixture. cloud() dereferences t_ and needs SetUp to have
// run.
class CountryTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloudtest::startCloud();
        t_ = std::make_unique<CloudUnderTest>();
    }
    QorvNetSDK* sdk() { return QorvNetSDK::Instance(); }
    fake_cloud::FakeCloud& cloud() { return *t_->cloud; }
    std::unique_ptr<CloudUnderTest> t_;
};

// A total above 300 is not read as page 2: the second request asks for page 1 again with page_size
// equal to the total. For 301 the sizes are 300 and then 301, and the text must hold 301 entries,
// not the 601 that joining both replies would give.
TEST_F(CountryTest, OneRequestUpTo300AndOneMoreAsLargeAsTheTotal) {
    struct Row {
        int total;
        std::vector<long long> pageSizes;
    };
    for (const Row& row : {Row{3, {300}}, Row{300, {300}}, Row{301, {300, 301}}}) {
        SCOPED_TRACE(row.total);
        // Drops the requests of the row before, since the count below is compared with this row
        // alone.
        cloud().clearRecords();
        cloud().setCountries(countries(row.total));
        QByteArray text;
        ASSERT_EQ(sdk()->getCountryList(text), 0);
        const auto recs = cloud().requests("countrylist");
        // An ASSERT, because the loop below indexes pageSizes by the position in recs.
        ASSERT_EQ(recs.size(), row.pageSizes.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            EXPECT_EQ((*recs[i].json)["page_size"].GetInt64(), row.pageSizes[i]);
            EXPECT_EQ((*recs[i].json)["page"].GetInt64(), 1);
        }
        // Declared inside the loop: json2CountryList appends, so a list kept across rows would add
        // up their totals.
        QList<QorvCountry> entries;
        QorvNetSDK::json2CountryList(text, WyvLanguageEnglish, entries);
        EXPECT_EQ(entries.size(), row.total);
        // The text is the reply object, indented.
        EXPECT_TRUE(text.contains("\n    "));
        EXPECT_EQ(QJsonDocument::fromJson(text).object().value("result").toInt(-1), 0);
    }
}

// A refused first request returns the cloud's result and leaves the caller's text alone. When the
// second one fails the text has already been replaced, so a nonzero return does not mean that the
// text is unchanged.
TEST_F(CountryTest, FailuresOfEitherRequest) {
    cloud().setCountries(countries(301));
    RouteScript refused;
    refused.result = 30;  // asked too often
    QByteArray text = "kept";
    cloud().scriptOnce("countrylist", refused);
    EXPECT_EQ(sdk()->getCountryList(text), 30);
    EXPECT_EQ(text, "kept");

    // The second request fails: the first page's text stays.
    cloud().scriptOnce("countrylist", RouteScript{});
    // Scripts are used up in the order they were set: the plain one above answers the first
    // request, and this reply without a result answers the second, which gives -98.
    RouteScript noResult;
    noResult.mode = ReplyMode::NoResult;
    cloud().scriptOnce("countrylist", noResult);
    EXPECT_EQ(sdk()->getCountryList(text), -98);
    QList<QorvCountry> entries;
    QorvNetSDK::json2CountryList(text, WyvLanguageEnglish, entries);
    EXPECT_EQ(entries.size(), 300);
}

// setCountries is not called here, so the entries are the three that the fake starts with. Number
// and code must agree between the languages, while name and index letter follow the language: C
// for China, Z for 中国.
TEST_F(CountryTest, EntriesInBothLanguages) {
    QByteArray text;
    ASSERT_EQ(sdk()->getCountryList(text), 0);
    QList<QorvCountry> chinese, english;
    EXPECT_EQ(QorvNetSDK::json2CountryList(text, WyvLanguageChinese, chinese), 0);
    EXPECT_EQ(QorvNetSDK::json2CountryList(text, WyvLanguageEnglish, english), 0);
    ASSERT_EQ(chinese.size(), 3);
    ASSERT_EQ(english.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chinese[i].countryNum, english[i].countryNum);
        EXPECT_EQ(chinese[i].countryCode, english[i].countryCode);
    }
    EXPECT_EQ(english[0].countryNum, 86);
    EXPECT_EQ(english[0].countryCode, "CN");
    EXPECT_EQ(english[0].name, "China");
    EXPECT_EQ(english[0].index, "C");
    EXPECT_EQ(chinese[0].name, QString::fromUtf8("中国"));
    EXPECT_EQ(chinese[0].index, "Z");
    // Any language other than 0 is English.
    QList<QorvCountry> other;
    QorvNetSDK::json2CountryList(text, static_cast<WyvLanguage>(7), other);
    EXPECT_EQ(other[1].name, "United States");
}

// The list passes through every row without being cleared. Unreadable text or a "ci" that is no
// array adds nothing and still returns 0, but each element of a real array gives an entry,
// whatever its kind.
TEST_F(CountryTest, Json2CountryListAppendsAndNeverFails) {
    QList<QorvCountry> entries{QorvCountry{1, "X", "kept", "k"}};
    struct Row {
        const char* name;
        QByteArray text;
        int added;
    };
    const Row rows[] = {
        {"empty object", "{}", 0},
        {"not json", "\xff\xfe not json at all", 0},
        {"body not object", R"({"body":[1]})", 0},
        {"ci not list", R"({"body":{"ci":{"country_num":1}}})", 0},
        {"odd entries", R"({"body":{"ci":[1,"x",{},{"country_num":"86","lange":7}]}})", 4},
        {"one", R"({"body":{"ci":[{"country_num":44.0,"country_code":"GB","lange":{"en_name":"UK"}}]}})", 1},
    };
    // Starts at 1 for the "kept" entry. The four unreadable rows leave it at 1, the odd row's four
    // elements raise it to 5 and the last row to 6.
    int expected = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QorvNetSDK::json2CountryList(row.text, WyvLanguageEnglish, entries), 0);
        expected += row.added;
        EXPECT_EQ(entries.size(), expected);
    }
    EXPECT_EQ(entries[0].name, "kept");
    EXPECT_EQ(entries[1].countryNum, 0);  // a number given as text reads as 0
    // 44.0 is a JSON number with a fraction part and reads as the integer 44. The last row's
    // "lange" has no index member, so the index stays empty.
    EXPECT_EQ(entries.last().countryNum, 44);
    EXPECT_EQ(entries.last().name, "UK");
    EXPECT_TRUE(entries.last().index.isEmpty());
}

// The list starts with one blank record and the call appends, so the reply's two domains land at 1
// and 2.
TEST_F(CountryTest, DomainsInReplyOrderWithEveryField) {
    cloud().setDomains({{0, 86, "CN", "api.cn.example.test", "iot.cn.example.test:1883", "glbs.cn.example.test"},
                        {1, 1, "US", "api.us.example.test", "iot.us.example.test:8883", "glbs.us.example.test"}});
    QList<QorvCountryDomain> records{QorvCountryDomain{}};
    ASSERT_EQ(sdk()->getCountryDomain(records), 0);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[1].isDefault, 0);
    EXPECT_EQ(records[1].countryNum, 86);
    EXPECT_EQ(records[1].countryCode, "CN");
    EXPECT_EQ(records[1].apiGw, "api.cn.example.test");
    EXPECT_EQ(records[1].iotGw, "iot.cn.example.test:1883");
    EXPECT_EQ(records[1].glbs, "glbs.cn.example.test");
    EXPECT_EQ(records[2].isDefault, 1);
    EXPECT_EQ(records[2].countryCode, "US");
    // Signed under its own member names, which the fake checked.
    const auto rec = cloud().requests("getcountrydomain");
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_TRUE(rec[0].routeRan);
    EXPECT_EQ(fake_http::jsonString(rec[0].json, "access_key"), t_->clientId);

    RouteScript refused;
    refused.result = 30;
    cloud().scriptOnce("getcountrydomain", refused);
    // A refused query neither clears the list nor adds to it: the three records stay.
    EXPECT_EQ(sdk()->getCountryDomain(records), 30);
    EXPECT_EQ(records.size(), 3);
}

// The SDK's address is moved to another host first. Both requests must still show up in the fake's
// records, which they would not if either query followed setHttpUrl.
TEST_F(CountryTest, BothQueriesStayOnTheDefaultUrl) {
    sdk()->setHttpUrl("api.elsewhere.example.test");
    QByteArray text;
    EXPECT_EQ(sdk()->getCountryList(text), 0);
    QList<QorvCountryDomain> records;
    EXPECT_EQ(sdk()->getCountryDomain(records), 0);
    EXPECT_EQ(cloud().requests().size(), 2u);
}

}  // namespace
