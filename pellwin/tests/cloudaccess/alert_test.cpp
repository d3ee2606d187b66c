// ctest-labels: tsan
// What an alert record says before anything is fetched: the filter with
// its texts, the provider of a URL, the object key, the cache names and
// dates, and the device ids that may name a cache directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "cloudaccess/cloudaccess.h"
#include "cloudaccess/ossconfig.h"

namespace pellwin::cloudaccess {
namespace {

AlertInfo goodAlert() {
    AlertInfo a;
    a.set_cs_state(1);
    for (int64_t v : {7, 0, 0, 1, 1704448800}) a.add_pint(v);
    a.add_pstr("https://b-1250000000.cos.ap-x.myqcloud.com/D-7/2024-1-5/1704448800.qorv");
    a.set_clouds_size(500);
    a.set_img_length(100);
    return a;
}

TEST(FilterAlert, TestsInOrderWithTheirTexts) {
    struct Case {
        const char* name;
        void (*change)(AlertInfo&);
        const char* want;  // empty: passes
    } cases[] = {
        {"good", [](AlertInfo&) {}, ""},
        {"cs states 10 11 12", [](AlertInfo& a) { a.set_cs_state(12); }, ""},
        {"cs state 2", [](AlertInfo& a) { a.set_cs_state(2); }, "CsState: 2, not support cloud file"},
        {"four pint",
         [](AlertInfo& a) {
             a.clear_pint();
             for (int64_t v : {1, 2, 3, 4}) a.add_pint(v);
         },
         "pint: [1 2 3 4], 数值个数不合法(小于5)"},
        {"save type 2", [](AlertInfo& a) { a.set_pint(3, 2); }, "save_type(Pint[3]): 2, 目前不支持的值"},
        {"save type 4", [](AlertInfo& a) { a.set_pint(3, 4); }, ""},
        {"no pstr", [](AlertInfo& a) { a.clear_pstr(); }, "pstr is nil"},
        {"empty pstr", [](AlertInfo& a) { a.set_pstr(0, ""); }, "Pstr[0]: is nil"},
        {"no size", [](AlertInfo& a) { a.set_clouds_size(0); }, "CloudsSize: is zero"},
        {"image above size", [](AlertInfo& a) { a.set_img_length(501); }, "ImgLength(501) > CloudsSize(500), 数值不合法"},
        {"image equal to size", [](AlertInfo& a) { a.set_img_length(500); }, ""},
        // The first failing test decides.
        {"cs state before pint", [](AlertInfo& a) { a.set_cs_state(0); a.clear_pint(); }, "CsState: 0, not support cloud file"},
    };
    for (const Case& k : cases) {
        AlertInfo a = goodAlert();
        k.change(a);
        Status st = CloudAccess::FilterAlert(a);
        if (*k.want) {
            ASSERT_FALSE(st.ok()) << k.name;
            EXPECT_EQ(st.error().text(), k.want) << k.name;
        } else {
            EXPECT_TRUE(st.ok()) << k.name << ": " << st.error().text();
        }
    }
}

TEST(GetProvider, BySuffixBFirst) {
    EXPECT_EQ(CloudAccess::GetProvider("https://b-1250000000.cos.ap-x.myqcloud.com/D-7/x.qorv"), 3);
    EXPECT_EQ(CloudAccess::GetProvider("https://bkt.oss-cn-x.aliyuncs.com/D-7/x.qorv"), 1);
    EXPECT_EQ(CloudAccess::GetProvider("https://b.myqcloud.com/aliyuncs.com/x"), 3);
    EXPECT_EQ(CloudAccess::GetProvider("https://example.test/D-7/x.qorv"), 0);
    EXPECT_EQ(CloudAccess::GetProvider(""), 0);
}

TEST(GetObjKey, PathLongerThanTen) {
    AlertInfo a = goodAlert();
    a.set_pstr(0, "https://h.myqcloud.com/123456789");  // "/123456789": 10 characters
    auto k = CloudAccess::getObjKey(a);
    ASSERT_FALSE(k.ok());
    EXPECT_EQ(k.error().text(), "url: https://h.myqcloud.com/123456789, parse objKey not match");
    a.set_pstr(0, "https://h.myqcloud.com/1234567890?x=1");
    k = CloudAccess::getObjKey(a);
    ASSERT_TRUE(k.ok());
    EXPECT_EQ(k.value(), "1234567890");
    a.set_pstr(0, "https://h.myqcloud.com/D-7/a%20b/cccccc.qorv");
    EXPECT_EQ(CloudAccess::getObjKey(a).value(), "D-7/a b/cccccc.qorv");
    for (const char* bad : {"not a url", "https://h/%zz/aaaaaaaaaaaa", "https://"}) {
        a.set_pstr(0, bad);
        EXPECT_FALSE(CloudAccess::getObjKey(a).ok()) << bad;
    }
}

class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (old_.empty()) ::unsetenv("TZ");
        else ::setenv("TZ", old_.c_str(), 1);
        ::tzset();
    }

private:
    std::string old_;
};

TEST(GetYMD, MillisecondsFromTheFirstValue) {
    TimeZone tz("XYZ-11");  // UTC+11: 1656251223 is 2022-06-26 13:47:03 UTC, 00:47 the next day here
    EXPECT_EQ(CloudAccess::GetYMD(1656251223001), "2022-6-27");
    EXPECT_EQ(CloudAccess::GetYMD(1656251223), "2022-6-27");
    const std::time_t asSeconds = 1656251223000;
    std::tm tm{};
    ::localtime_r(&asSeconds, &tm);
    EXPECT_EQ(CloudAccess::GetYMD(1656251223000),
              std::to_string(tm.tm_year + 1900) + "-" + std::to_string(tm.tm_mon + 1) + "-" + std::to_string(tm.tm_mday));
    EXPECT_EQ(CloudAccess::GetYMD(1704448800), "2024-1-5");
}

class CacheDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pellwin-ca-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
};

TEST_F(CacheDirTest, SaveFileNamesMakeTheDirectory) {
    TimeZone tz("UTC0");
    CloudAccess ca(CloudSettings{dir, 0, 0});
    auto names = ca.GetSaveFileName("D-ok_1.2", goodAlert());
    ASSERT_TRUE(names.ok()) << names.error().text();
    EXPECT_EQ(names.value().Media, dir + "/D-D-ok_1.2/2024-1-5/1704448800.qorv");
    EXPECT_EQ(names.value().Thumbnail, dir + "/D-D-ok_1.2/2024-1-5/1704448800.jpg");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/D-D-ok_1.2/2024-1-5"));
}

TEST_F(CacheDirTest, DeviceIdsThatCouldLeaveTheCacheAreRefused) {
    const std::string tooLong(65, 'a');
    for (const std::string& did : {std::string("../x"), std::string("a/b"), std::string("."), std::string(".."), tooLong,
                                   std::string(""), std::string("a\\b"), std::string("a b")}) {
        CloudAccess ca(CloudSettings{dir, 0, 0});
        EXPECT_FALSE(CheckDeviceId(did).ok()) << did;
        EXPECT_FALSE(ca.GetSaveFileName(did, goodAlert()).ok()) << did;
        OssConfig c;
        c.ProviderType = 3;
        c.Endpoint = "https://b-1250000000.cos.ap-x.myqcloud.com";
        EXPECT_FALSE(ca.OssConfig(did, c).ok()) << did;
        EXPECT_FALSE(ca.GetcliByProvider(3).ok()) << did;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));  // no path was made
    EXPECT_TRUE(CheckDeviceId("D-ok_1.2").ok());
    EXPECT_TRUE(CheckDeviceId(std::string(64, 'a')).ok());
}

TEST(OssConfigJson, NamesAndEmptiesLeftOut) {
    OssConfig c;
    c.ProviderType = 3;
    c.Endpoint = "https://e";
    c.DecKey = "k";
    EXPECT_EQ(OssConfigToJson(c), R"({"provider_type":3,"endpoint":"https://e","dec_key":"k"})");
    EXPECT_EQ(OssConfigToJson(OssConfig()), "{}");
    auto back = OssConfigFromJson(
        R"({"provider_type":1,"endpoint":"e","access_keyid":"i","access_keysecret":"s","security_token":"t","bucket":"b","dec_key":"d"})");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().ProviderType, 1);
    EXPECT_EQ(back.value().AccessKeysecret, "s");
    EXPECT_EQ(back.value().SecurityToken, "t");
    EXPECT_EQ(back.value().DecKey, "d");
    for (const char* bad : {"", "[]", R"({"provider_type":"1"})", R"({"bucket":3})", R"({"provider_type":4294967296})"})
        EXPECT_FALSE(OssConfigFromJson(bad).ok()) << bad;
}

}  // namespace
}  // namespace pellwin::cloudaccess
