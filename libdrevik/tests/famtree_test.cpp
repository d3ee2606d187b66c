// Node tree: ids, walks, references, closing and the sweep.
#include "system/famtree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "system/platform_system.h"
#include "testsupport/wait.h"

using drevik_test::LogCapture;

namespace {

// The payload the tests hang on nodes. It goes to tree_add_son as an address and a size, so it has
// to stay a plain struct without owning members.
struct Record {
    int value;
};

// Returns a borrowed pointer: adding leaves the node's refcount at 0, so the result may be used
// only until the node has been closed and swept.
tree_node* add(tree_node* parent, int value, uint8_t type = 1) {
    Record r{value};
    uint32_t id = 0;
    tree_node* n = tree_add_son(parent, &r, sizeof r, type, &id, 0);
    EXPECT_NE(n, nullptr);
    EXPECT_EQ(n->nodeid, id);
    return n;
}

// Only for nodes made from a Record; a node added without a record has null data.
int value_of(const tree_node* n) { return static_cast<const Record*>(n->data)->value; }

// Returning 0 keeps the walk going, so it reaches its end and tree_find gives nullptr, which both
// helpers below check. A nonzero return would stop at that node.
int record_visit(tree_node* node, void* arg) {
    auto* seen = static_cast<std::vector<uint32_t>*>(arg);
    seen->push_back(node->nodeid);
    return 0;
}

std::vector<uint32_t> visit(tree_node* start) {
    std::vector<uint32_t> seen;
    EXPECT_EQ(tree_find(start, record_visit, &seen), nullptr);
    return seen;
}

// Unlike visit(), this leaves out the given node and its following siblings, so a node without
// sons yields an empty list.
std::vector<uint32_t> visitBelow(tree_node* parent) {
    std::vector<uint32_t> seen;
    EXPECT_EQ(tree_find_below(parent, record_visit, &seen), nullptr);
    return seen;
}

// Counts the sweep callbacks per node id.
struct SweepLog {
    // The sweep's callbacks receive nothing but the node, so the log has to be static. It has no
    // lock and suits only tests that sweep from one thread at a time.
    static std::vector<uint32_t>& before() {
        static std::vector<uint32_t> v;
        return v;
    }
    static std::vector<uint32_t>& after() {
        static std::vector<uint32_t> v;
        return v;
    }
    static void reset() {
        before().clear();
        after().clear();
    }
    static void onBefore(tree_node* n) { before().push_back(n->nodeid); }
    static void onAfter(tree_node* n) { after().push_back(n->nodeid); }
};

void sweep(tree_node* root) { tree_node_check_delete(root, SweepLog::onBefore, SweepLog::onAfter); }

// Gives each test a fresh tree and empty logs. A test must hand back every reference it took,
// because TearDown expects a single sweep to empty the tree.
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ssystem_set_log_cb(LogCapture::serviceSink);
        LogCapture::take();
        SweepLog::reset();
        root_ = tree_create();
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override {
        // Closing comes first because a sweep leaves open nodes where they are; closing the root
        // marks whatever the test left open.
        tree_node_close(root_, 1);
        sweep(root_);
        EXPECT_EQ(root_->son, nullptr) << "every node goes once nothing holds it";
        tree_destroy(root_);
        // The sink goes last, so anything logged while the tree is torn down still reaches the
        // capture.
        ssystem_set_log_cb(nullptr);
    }
    tree_node* root_ = nullptr;
};

}  // namespace

// Runs alone in its process (tests are discovered one by one).
TEST(TreeIds, FirstNodeOfTheProcessIsOneAndIdsNeverRepeatAcrossTrees) {
    // Uses TEST and not the fixture, whose own root would already have taken id 1.
    tree_node* a = tree_create();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nodeid, 1u);
    tree_node* b = tree_create();
    std::set<uint32_t> ids{a->nodeid, b->nodeid};
    for (int i = 0; i < 50; ++i) {
        ids.insert(add(i % 2 ? a : b, i)->nodeid);
    }
    // Two roots and 50 sons make 52 different ids, so roots and sons of both trees draw on one
    // counter.
    EXPECT_EQ(ids.size(), 52u);
    EXPECT_EQ(ids.count(0), 0u);
    for (tree_node* t : {a, b}) {
        tree_node_close(t, 1);
        tree_node_check_delete(t, nullptr, nullptr);
        tree_destroy(t);
    }
}

TEST(TreeIds, WrapOfTheCounterSkipsZero) {
    tree_node* t = tree_create();
    // Sets the id the next node receives. UINT32_MAX is handed out, the counter wraps to 0, 0 is
    // passed over and the second son gets 1. No node may have id 0, which lookups treat as
    // matching nothing.
    tree_set_next_nodeid(UINT32_MAX);
    EXPECT_EQ(add(t, 1)->nodeid, UINT32_MAX);
    EXPECT_EQ(add(t, 2)->nodeid, 1u);
    tree_node_close(t, 1);
    tree_node_check_delete(t, nullptr, nullptr);
    tree_destroy(t);
}

TEST_F(TreeTest, AddCopiesTheRecordAndAppendsInOrder) {
    Record r{7};
    tree_node* n = tree_add_son(root_, &r, sizeof r, 2, nullptr, 0);
    // Changing the local record after the add shows that the node holds its own copy.
    r.value = 8;
    EXPECT_EQ(value_of(n), 7);
    EXPECT_EQ(n->type, 2);
    EXPECT_EQ(n->root, root_);
    tree_node* m = add(n, 9);
    EXPECT_EQ(m->root, root_) << "a grandson's root is the tree's root";
    tree_node* bare = tree_add_son(root_, nullptr, 0, 3, nullptr, 0);
    EXPECT_EQ(bare->data, nullptr);
    EXPECT_EQ(tree_add_son(nullptr, &r, sizeof r, 1, nullptr, 0), nullptr);
    // The refused add under a null parent left no trace, and m comes before bare because a node's
    // sons precede its next sibling.
    EXPECT_EQ(visit(root_), (std::vector<uint32_t>{root_->nodeid, n->nodeid, m->nodeid, bare->nodeid}));
}

TEST_F(TreeTest, WalksArePreOrderFromTheStartAndItsFollowingSiblings) {
    tree_node* a = add(root_, 1);
    tree_node* a1 = add(a, 11);
    tree_node* a11 = add(a1, 111);
    tree_node* a2 = add(a, 12);
    tree_node* b = add(root_, 2);
    tree_node* b1 = add(b, 21);
    EXPECT_EQ(visit(root_), (std::vector<uint32_t>{root_->nodeid, a->nodeid, a1->nodeid, a11->nodeid, a2->nodeid,
                                                   b->nodeid, b1->nodeid}));
    // The walk goes on to a2 but never climbs: neither a nor its sibling b turns up when starting
    // from a1.
    EXPECT_EQ(visit(a1), (std::vector<uint32_t>{a1->nodeid, a11->nodeid, a2->nodeid}));
    EXPECT_EQ(visit(b1), (std::vector<uint32_t>{b1->nodeid})) << "no sons, no following sibling: only itself";
    EXPECT_EQ(visitBelow(a), (std::vector<uint32_t>{a1->nodeid, a11->nodeid, a2->nodeid}));
    EXPECT_TRUE(visitBelow(b1).empty());
}

// Each successful lookup adds one reference that the caller must return, while a failed one adds
// none. The closing checks for 0 matter because a forgotten reference would keep the node through
// every sweep.
TEST_F(TreeTest, FindReturnsTheMatchWithOneReference) {
    tree_node* a = add(root_, 1);
    tree_node* b = add(root_, 2);
    tree_node* found = tree_find_node_byid(a, a->nodeid);
    EXPECT_EQ(found, a) << "the start node itself matches";
    EXPECT_EQ(a->refcount.load(), 1u);
    tree_node_unref(found);
    EXPECT_EQ(tree_find_node_byid(root_, b->nodeid), b);
    tree_node_unref(b);
    EXPECT_EQ(tree_find_node_byid(b, a->nodeid), nullptr) << "earlier siblings are not visited";
    EXPECT_EQ(tree_find_node_byid(root_, 0), nullptr);
    EXPECT_EQ(a->refcount.load(), 0u);
    EXPECT_EQ(b->refcount.load(), 0u);
}

// Getters answer -1, which differs from 0 for an open node or one without sons. The closer thread
// in the four-thread test relies on unref accepting null.
TEST_F(TreeTest, NullNodes) {
    EXPECT_EQ(tree_node_get_errtype(nullptr), -1);
    EXPECT_EQ(tree_node_get_sonnum(nullptr), -1);
    EXPECT_EQ(tree_node_close(nullptr, 3), 0);
    tree_node_ref(nullptr);
    tree_node_unref(nullptr);
    EXPECT_EQ(tree_find(nullptr, record_visit, nullptr), nullptr);
}

// Closing a with 3 gives a, a1 and a11 the reason 3; closing a1 with 5 then overwrites a1 and a11
// but leaves the parent at 3. A reason of 0 means open.
TEST_F(TreeTest, CloseMarksTheSubtreeAndTheLastReasonWins) {
    tree_node* a = add(root_, 1);
    tree_node* a1 = add(a, 11);
    tree_node* a11 = add(a1, 111);
    tree_node* b = add(root_, 2);
    tree_node_close(a, 3);
    EXPECT_EQ(tree_node_get_errtype(a), 3);
    EXPECT_EQ(tree_node_get_errtype(a1), 3);
    EXPECT_EQ(tree_node_get_errtype(a11), 3);
    EXPECT_EQ(tree_node_get_errtype(b), 0) << "a sibling stays open";
    tree_node_close(a1, 5);
    EXPECT_EQ(tree_node_get_errtype(a11), 5);
    EXPECT_EQ(tree_node_get_errtype(a), 3);
}

TEST_F(TreeTest, SonAddedUnderAClosedParentIsBornClosed) {
    tree_node* a = add(root_, 1);
    tree_node_close(a, 3);
    // The add is not refused; the son takes over its parent's reason 3, so one sweep can remove
    // both.
    tree_node* late = add(a, 2);
    EXPECT_EQ(tree_node_get_errtype(late), 3);
    sweep(root_);
    EXPECT_EQ(root_->son, nullptr) << "the parent is not held back by a son that would never close";
}

TEST_F(TreeTest, ClosedNodeHeldByAnotherThreadStaysUntilItsReferenceGoes) {
    tree_node* client = add(root_, 1, 2);
    // Copied now because the node is gone by the time the logs are compared.
    const uint32_t id = client->nodeid;
    // Handshake: 1 means the holder has its reference, 2 that the first sweep is over and it may
    // read and let go, 3 that the reference is returned. This pins the first sweep inside the
    // holding time and the second after it.
    std::atomic<int> phase{0};
    std::thread holder([&] {
        tree_node* held = tree_find_node_byid(root_, id);
        phase = 1;
        while (phase.load() != 2) std::this_thread::yield();
        EXPECT_EQ(value_of(held), 1) << "the payload stays usable while referenced";
        tree_node_unref(held);
        phase = 3;
    });
    while (phase.load() != 1) std::this_thread::yield();
    tree_node_close(client, 3);
    sweep(root_);
    EXPECT_EQ(root_->son, client);
    EXPECT_TRUE(SweepLog::before().empty()) << "a referenced node is not even tried";
    phase = 2;
    while (phase.load() != 3) std::this_thread::yield();
    holder.join();
    sweep(root_);
    EXPECT_EQ(root_->son, nullptr);
    EXPECT_EQ(SweepLog::before(), std::vector<uint32_t>{id});
    EXPECT_EQ(SweepLog::after(), std::vector<uint32_t>{id});
}

TEST_F(TreeTest, ServiceWithTwoConnectionsGoesInOneSweepSonsFirst) {
    tree_node* service = add(root_, 1, 1);
    tree_node* c1 = add(service, 2, 5);
    tree_node* c2 = add(service, 3, 5);
    // The ids are saved before the sweep, after which the three pointers are no longer valid. Sons
    // go first, so the service has none left when its turn comes in the same sweep.
    const std::vector<uint32_t> order{c1->nodeid, c2->nodeid, service->nodeid};
    tree_node_close(service, 3);
    sweep(root_);
    EXPECT_EQ(root_->son, nullptr);
    EXPECT_EQ(SweepLog::after(), order);
    EXPECT_EQ(SweepLog::before(), order);
}

TEST_F(TreeTest, SonCountFollowsTheSweep) {
    tree_node* service = add(root_, 1, 1);
    tree_node* sons[3];
    for (int i = 0; i < 3; ++i) sons[i] = add(service, 10 + i, 5);
    EXPECT_EQ(tree_node_get_sonnum(service), 3);
    tree_node_close(sons[1], 4);
    EXPECT_EQ(tree_node_get_sonnum(service), 3) << "closing only marks";
    sweep(root_);
    EXPECT_EQ(tree_node_get_sonnum(service), 2);
    // The middle son is gone and must not be touched; its neighbours are now linked to each other
    // in both directions.
    EXPECT_EQ(service->son, sons[0]);
    EXPECT_EQ(sons[0]->next, sons[2]);
    EXPECT_EQ(sons[2]->prev, sons[0]);
}

namespace {

std::atomic<tree_node*> g_grab_root{nullptr};
std::atomic<tree_node*> g_grabbed{nullptr};
std::atomic<int> g_attempts{0};

// On the first attempt, takes a reference between the walk's test and the
// re-check.
void grabOnce(tree_node* node) {
    // fetch_add returns the old value, so only the first attempt sees 0 and takes the reference;
    // later ones just log. The lookup runs inside the before-callback, which therefore has to be
    // called where a lookup can still get through.
    if (g_attempts.fetch_add(1) == 0) g_grabbed = tree_find_node_byid(g_grab_root.load(), node->nodeid);
    SweepLog::onBefore(node);
}

}  // namespace

TEST_F(TreeTest, ReferenceTakenBeforeTheRecheckKeepsTheNodeForALaterSweep) {
    tree_node* n = add(root_, 1);
    const uint32_t id = n->nodeid;
    g_grab_root = root_;
    g_grabbed = nullptr;
    g_attempts = 0;
    tree_node_close(n, 3);
    // The walk finds refcount 0 and calls grabOnce, which raises it to 1; the re-check then gives
    // up with -3 and the after-callback is not run.
    tree_node_check_delete(root_, grabOnce, SweepLog::onAfter);
    EXPECT_EQ(root_->son, n);
    EXPECT_TRUE(SweepLog::after().empty());
    auto lines = LogCapture::take();
    EXPECT_TRUE(LogCapture::contains(lines, "tree_node_check_delete_node_real ret = -3 \n"));
    // Returns the grabbed reference. g_attempts is already 1, so the next sweep grabs nothing and
    // the node goes.
    tree_node_unref(g_grabbed.exchange(nullptr));
    tree_node_check_delete(root_, grabOnce, SweepLog::onAfter);
    EXPECT_EQ(root_->son, nullptr);
    EXPECT_EQ(SweepLog::before(), (std::vector<uint32_t>{id, id})) << "the before-callback runs on every attempt";
    EXPECT_EQ(SweepLog::after(), std::vector<uint32_t>{id});
}

namespace {

tree_node* g_walk_parent = nullptr;
std::vector<uint32_t> g_added;

// Adds a son from inside a walk, with the read side held.
int addWhileWalking(tree_node* node, void*) {
    if (node == g_walk_parent && g_added.empty()) {
        Record r{5};
        uint32_t id = 0;
        // The last argument, 1, says that the caller is already inside a walk; adds made outside
        // one pass 0.
        tree_add_son(node, &r, sizeof r, 4, &id, 1);
        g_added.push_back(id);
    }
    return 0;
}

}  // namespace

TEST_F(TreeTest, AddFromInsideAWalk) {
    g_walk_parent = add(root_, 1);
    g_added.clear();
    tree_find(root_, addWhileWalking, nullptr);
    ASSERT_EQ(g_added.size(), 1u);
    EXPECT_EQ(tree_node_get_sonnum(g_walk_parent), 1);
    EXPECT_EQ(g_walk_parent->son->nodeid, g_added[0]);
}

// Lookups, adds, closes and sweeps from four threads; run under TSan too.
TEST_F(TreeTest, FourThreadsLookCloseAndSweep) {
    std::vector<tree_node*> services;
    // The services are never closed, so these raw pointers stay valid while the sweeper runs. Only
    // their type 5 sons come and go.
    for (int i = 0; i < 4; ++i) services.push_back(add(root_, i, 1));
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> last_id{0};
    std::atomic<int> swept{0};
    std::atomic<int> looked{0}, closed{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {  // adder
        std::mt19937 rng(1);
        while (!stop) {
            tree_node* s = services[rng() % services.size()];
            Record r{static_cast<int>(rng() % 1000)};
            uint32_t id = 0;
            if (tree_add_son(s, &r, sizeof r, 5, &id, 0) != nullptr) last_id = id;
        }
    });
    threads.emplace_back([&] {  // looker
        while (!stop) {
            ++looked;
            uint32_t id = last_id.load();
            tree_node* n = tree_find_node_byid(root_, id);
            if (n != nullptr) {
                // The volatile read keeps the compiler from dropping the payload access, which is
                // what has to hold up against the sweeper.
                volatile int v = value_of(n);
                (void)v;
                tree_node_unref(n);
            }
        }
    });
    threads.emplace_back([&] {  // closer
        std::mt19937 rng(2);
        while (!stop) {
            // Aims at one of the four newest ids. While last_id is still 0, the subtraction may
            // wrap to a huge id that finds nothing. Early on it can also hit a service, hence the
            // type test before closing.
            tree_node* n = tree_find_node_byid(root_, last_id.load() - rng() % 4);
            if (n != nullptr && n->type == 5) tree_node_close(n, 3);
            tree_node_unref(n);
            ++closed;
        }
    });
    threads.emplace_back([&] {  // sweeper
        while (!stop) {
            tree_node_check_delete(root_, nullptr, nullptr);
            ++swept;
        }
    });
    // The walking threads went round often enough to meet the others many
    // times. Adds and sweeps wait for the write side while walks hold the
    // tree, so their rounds are not counted on.
    ostrel::testsupport::waitUntil([&] { return looked >= 10000 && closed >= 10000; });
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_GT(swept.load(), 0);
    for (tree_node* s : services) EXPECT_EQ(tree_node_get_errtype(s), 0);
}

TEST_F(TreeTest, TwoSweepsOnOneTreeFreeEachNodeOnce) {
    std::atomic<bool> stop{false};
    std::atomic<int> afters{0};
    // A lambda passed as a plain function pointer cannot capture, so it reaches the local counter
    // through this static pointer, set before the sweepers start.
    static std::atomic<int>* g_afters;
    g_afters = &afters;
    int made = 0;
    std::thread sweepers[2];
    for (auto& t : sweepers)
        t = std::thread([&] {
            while (!stop) tree_node_check_delete(root_, nullptr, [](tree_node*) { g_afters->fetch_add(1); });
        });
    for (int round = 0; round < 200; ++round) {
        tree_node* n = add(root_, round);
        ++made;
        // From here on either sweeper may free n, so the loop does not touch it again.
        tree_node_close(n, 3);
    }
    // Waits for at least made callbacks but then demands exactly that many: 200 nodes must give
    // 200, and a node freed twice would push the count above it.
    ASSERT_TRUE([&] {
        ostrel::testsupport::waitUntil([&] { return afters.load() >= made; }, 2000, 1);
        return afters.load() == made;
    }());
    stop = true;
    for (auto& t : sweepers) t.join();
    // Counted again after the joins, when no sweep can add a late callback.
    EXPECT_EQ(afters.load(), made);
}
