// The process-wide upload client and the constructor registry.
#include <gtest/gtest.h>

#include "micro/common/clouds/oss/alioss/init.h"
#include "oss/core/registry.h"
#include "storage_fixture.h"

namespace pellwin::oss::testing {
namespace {

namespace upload = micro::clouds::alioss;

TEST_F(StorageTest, InitThenPut) {
    ASSERT_TRUE(upload::Init("oss.test", kId, kSecret).ok());
    auto up = upload::Uploader();
    ASSERT_TRUE(up);
    EXPECT_EQ(up->Endpoint, "oss.test");
    BytesReader body(reinterpret_cast<const uint8_t*>("recording"), 9);
    ASSERT_TRUE(up->Put("bkt", "rec/1.qorv", body).ok());
    EXPECT_EQ(fake.object("bkt", "rec/1.qorv"), std::optional<std::string>("recording"));

    BytesReader again(reinterpret_cast<const uint8_t*>("x"), 1);
    const size_t before = fake.records().size();
    Status st = up->Put("Not_A_Bucket", "k", again);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().text().find("bucket name"), std::string::npos);
    EXPECT_EQ(fake.records().size(), before);

    EXPECT_FALSE(upload::Init("", kId, kSecret).ok());
    EXPECT_FALSE(upload::Init("https://oss.test/path", kId, kSecret).ok());
}

TEST_F(StorageTest, RegistryHoldsProviderA) {
    auto make = core::GetCreateClientFunc(core::OssType::Ali);
    ASSERT_TRUE(make);
    EXPECT_FALSE(core::GetCreateClientFunc(core::OssType::Aws));
    auto c = make(config());
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.value()->GetConfig().OssType, core::OssType::Ali);
    EXPECT_TRUE(alioss::DefaultClient());
    auto second = alioss::NewOssClientAndSetGlobal(config());
    ASSERT_TRUE(second.ok());
    EXPECT_NE(alioss::DefaultClient(), second.value());  // the first one stays
}

}  // namespace
}  // namespace pellwin::oss::testing
