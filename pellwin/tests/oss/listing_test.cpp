// Listing pages and the walks over them, against the fake service.
#include <gtest/gtest.h>

#include "oss/core/iterator.h"
#include "storage_fixture.h"

namespace pellwin::oss::testing {
namespace {

using core::Step;

// Fills the fake's bucket directly and walks it through the client's iterators, checking what each
// callback receives, how a walk ends and how many listing requests it cost. Callbacks that return
// a Step can go on, stop or fail; the variants named Must take callbacks that return nothing, so
// only the listing itself can fail them. Keys are zero-padded so that their text order matches
// their number order.
class ListingTest : public StorageTest {
protected:
    void fill(int n, const std::string& prefix = "k/") {
        for (int i = 0; i < n; ++i) fake.putObject("bkt", prefix + Sprintf("%03d", i), "x");
    }
    size_t listings() const {
        size_t n = 0;
        // A listing asks for the bucket root with a query, so its target starts with "/?"; a read
        // of an object has the key after the slash.
        for (const auto& r : fake.records())
            if (r.method == "GET" && r.target.rfind("/?", 0) == 0) ++n;
        return n;
    }
};

TEST_F(ListingTest, PagesOfAHundred) {
    fill(250);
    auto c = client();
    std::vector<size_t> sizes;
    std::vector<std::string> keys;
    Status st = c->ListFormIterator("k/", "").Range([&](const core::ListObjectsResult& p) -> Step {
        sizes.push_back(p.Objects.size());
        for (const auto& o : p.Objects) keys.push_back(o.Key);
        return true;
    });
    ASSERT_TRUE(st.ok()) << st.error().text();
    // Without a given size pages hold 100, so 250 keys take three requests.
    EXPECT_EQ(sizes, (std::vector<size_t>{100, 100, 50}));
    ASSERT_EQ(keys.size(), 250u);
    EXPECT_EQ(keys.front(), "k/000");
    EXPECT_EQ(keys.back(), "k/249");
    EXPECT_EQ(listings(), 3u);
    // The second request resumes after the last key of the first page, k/099, with its slash
    // escaped.
    EXPECT_NE(fake.records()[1].target.find("marker=k%2F099"), std::string::npos) << fake.records()[1].target;

    int objs = 0;
    ASSERT_TRUE(c->ListFormIterator("k/", "", 100).RangeObjMust([&](const core::Object&) { ++objs; }).ok());
    EXPECT_EQ(objs, 250);
}

TEST_F(ListingTest, FalseOrAnErrorEndsTheWalk) {
    fill(250);
    auto c = client();
    int pages = 0;
    EXPECT_TRUE(c->ListFormIterator("k/", "").Range([&](const core::ListObjectsResult&) -> Step {
                     ++pages;
                     // False is a normal end: the status stays ok and no second page is asked for.
                     return false;
                 }).ok());
    EXPECT_EQ(pages, 1);

    Status st = c->ListFormIterator("k/", "").RangeObj([&](const core::Object& o) -> Step {
        // This key is on the second page, so the error has to pass out through the page loop as
        // well as the object loop, with its text unchanged.
        if (o.Key == "k/150") return Error("stop here");
        return true;
    });
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "stop here");

    fake.failNext({fake_object_storage::Fault::Status, 403, "AccessDenied", "listing refused"});
    int calls = 0;
    st = c->ListFormIterator("k/", "").RangeMust([&](const core::ListObjectsResult&) { ++calls; });
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().text().find("listing refused"), std::string::npos);
    // A refused first page must reach the caller as an error and not as an empty page.
    EXPECT_EQ(calls, 0);
}

TEST_F(ListingTest, KeysSkipEmptyPagesAndDirsOfNothingCallNothing) {
    // Page 1 holds only prefixes (d0/..d99/), page 2 the plain keys.
    for (int i = 0; i < 100; ++i) fake.putObject("bkt", Sprintf("p/d%02d/x", i), "x");
    fake.putObject("bkt", "p/z1", "x");
    fake.putObject("bkt", "p/z2", "x");
    auto c = client();
    std::vector<std::vector<std::string>> pages;
    ASSERT_TRUE(c->ListFormIterator("p/", "/").RangeObjKeysMust([&](const std::vector<std::string>& k) { pages.push_back(k); }).ok());
    // Prefixes count towards the page size, so the 100 of them fill page one and leave no keys.
    // The callback is skipped for it, but the walk must go on: two requests, one call.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (std::vector<std::string>{"p/z1", "p/z2"}));
    EXPECT_EQ(listings(), 2u);

    int called = 0;
    Status st = c->ListFormIterator("empty/", "").RangeDir([&](const std::string&) -> Step {
        ++called;
        return true;
    });
    EXPECT_TRUE(st.ok());
    EXPECT_EQ(called, 0);
}

TEST_F(ListingTest, RangeDirUsesSlashWhateverTheDelimiter) {
    fake.putObject("bkt", "a/1", "x");
    fake.putObject("bkt", "b/2", "x");
    auto c = client();
    std::vector<std::string> dirs;
    // The iterator was made with an empty delimiter, which would give no prefixes if it were used
    // as it stands.
    ASSERT_TRUE(c->ListFormIterator("", "").RangeDirMust([&](const std::string& d) { dirs.push_back(d); }).ok());
    EXPECT_EQ(dirs, (std::vector<std::string>{"a/", "b/"}));
    auto it = c->ListDirFormIterator("", 7);
    EXPECT_EQ(it.iterator().GetMaxKeys(), 7);
    EXPECT_EQ(c->ListDirFormIterator("x/").iterator().GetMaxKeys(), 100);
    EXPECT_EQ(c->ListDirFormIterator("x/").iterator().GetPrefix(), "x/");
    EXPECT_EQ(c->ListDirFormIterator("x/").iterator().GetOssClient(), c);
    std::vector<std::string> one;
    // With a page size of 7 both folders fit in one page, so this gives the same result as the
    // walk above.
    ASSERT_TRUE(it.RangeOne([&](const std::string& d) -> Step {
                      one.push_back(d);
                      return true;
                  }).ok());
    EXPECT_EQ(one, dirs);
}

TEST_F(ListingTest, RangeDepth) {
    for (const char* k : {"D-1/2024-1-5/a", "D-1/2024-1-6/b", "D-2/2024-2-1/c/d", "top"}) fake.putObject("bkt", k, "x");
    auto c = client();
    using Visit = std::pair<int, std::string>;
    auto walk = [&](int depth) {
        std::vector<Visit> seen;
        // Levels start at 0 and a depth of 1 stops there; -1 sets no limit.
        Status st = core::NewIteratorDir(c, "").RangeDepthMust(depth, [&](int level, const std::string& d) { seen.emplace_back(level, d); });
        EXPECT_TRUE(st.ok());
        return seen;
    };
    EXPECT_EQ(walk(1), (std::vector<Visit>{{0, "D-1/"}, {0, "D-2/"}}));
    // Each folder comes before its children, and they come before its next sibling. The key "top"
    // has no slash, so it never shows up.
    EXPECT_EQ(walk(2), (std::vector<Visit>{{0, "D-1/"}, {1, "D-1/2024-1-5/"}, {1, "D-1/2024-1-6/"}, {0, "D-2/"},
                                           {1, "D-2/2024-2-1/"}}));
    EXPECT_EQ(walk(-1), (std::vector<Visit>{{0, "D-1/"}, {1, "D-1/2024-1-5/"}, {1, "D-1/2024-1-6/"}, {0, "D-2/"},
                                            {1, "D-2/2024-2-1/"}, {2, "D-2/2024-2-1/c/"}}));
    // False deep down ends the whole walk.
    std::vector<Visit> seen;
    Status st = core::NewIteratorDir(c, "").RangeDepth(-1, [&](int level, const std::string& d) -> Step {
        seen.emplace_back(level, d);
        // Stopping at level 1 must also end the level above: neither the sibling D-1/2024-1-6/ nor
        // D-2/ is visited, and the status is still ok.
        return d != "D-1/2024-1-5/";
    });
    EXPECT_TRUE(st.ok());
    EXPECT_EQ(seen, (std::vector<Visit>{{0, "D-1/"}, {1, "D-1/2024-1-5/"}}));
}

}  // namespace
}  // namespace pellwin::oss::testing
