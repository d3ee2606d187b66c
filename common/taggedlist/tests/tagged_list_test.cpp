// The record list of the connection pools: tags, counts, refusals and
// handles that change with every use of a record.
#include "ostrel/tagged_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The smallest record the list template accepts, with exactly the fields it reads. The list only
// links records and never owns them, so they can live on the test's stack.
struct Record {
    uint32_t list_tag = 0;
    Record* prev = nullptr;
    Record* next = nullptr;
    uint16_t generation = 0;
};

using List = ostrel::TaggedList<Record>;
using ostrel::ListChange;

// Follows only the next links from the head; a wrong prev link would not show here.
std::vector<Record*> order(const List& list) {
    std::vector<Record*> out;
    for (Record* r = list.head; r != nullptr; r = r->next) out.push_back(r);
    return out;
}

}  // namespace

TEST(TaggedList, RecordsMoveBetweenListsByTheirTag) {
    // Tag 0 marks a record that is in no list, so a list needs a non-zero tag.
    List idle(1), active(2);
    Record a, b, c;
    EXPECT_EQ(idle.push_front(&a), ListChange::Done);
    EXPECT_EQ(idle.push_front(&b), ListChange::Done);
    EXPECT_EQ(idle.push_front(&c), ListChange::Done);
    EXPECT_EQ(order(idle), (std::vector<Record*>{&c, &b, &a}));
    EXPECT_EQ(idle.count, 3u);

    // The rows run in order on the same lists, and each one relies on the state the rows before it
    // left. For example, b can enter active only after "out of the middle" has set its tag back to
    // 0.
    struct Case {
        const char* name;
        List* list;
        Record* record;
        bool push;
        ListChange change;
    } const cases[] = {
        {"in this list already", &idle, &b, true, ListChange::AlreadyInAList},
        {"in the other list", &active, &b, true, ListChange::AlreadyInAList},
        {"not in the list asked", &active, &b, false, ListChange::NotInThisList},
        {"out of the middle", &idle, &b, false, ListChange::Done},
        {"out again", &idle, &b, false, ListChange::NotInThisList},
        {"into the other list", &active, &b, true, ListChange::Done},
    };
    for (const Case& c : cases) {
        const ListChange got = c.push ? c.list->push_front(c.record) : c.list->remove(c.record);
        EXPECT_EQ(got, c.change) << c.name;
    }
    EXPECT_EQ(order(idle), (std::vector<Record*>{&c, &a}));
    EXPECT_EQ(order(active), (std::vector<Record*>{&b}));
    EXPECT_EQ(b.list_tag, 2u);
    EXPECT_EQ(idle.count, 2u);
    EXPECT_EQ(active.count, 1u);

    EXPECT_EQ(idle.pop_front(), &c);
    EXPECT_EQ(c.list_tag, 0u);
    EXPECT_EQ(c.prev, nullptr);
    EXPECT_EQ(c.next, nullptr);
    EXPECT_EQ(idle.pop_front(), &a);
    // Popping an empty list does not call remove, so the unsigned count stays 0 and does not wrap.
    EXPECT_EQ(idle.pop_front(), nullptr);
    EXPECT_EQ(idle.count, 0u);
}

TEST(TaggedList, AForgedTagDoesNotTakeARecordOutOfAnotherList) {
    List first(1), second(1);  // the same tag: the record is only in one of them
    Record r;
    ASSERT_EQ(first.push_front(&r), ListChange::Done);
    // The tag matches here, so only the address walk in holds refuses the record. Without it,
    // remove would clear the record's tag and links while first still points at it, and would take
    // the count of second from 0 to 4294967295.
    EXPECT_EQ(second.remove(&r), ListChange::NotInThisList);
    EXPECT_TRUE(first.holds(&r));
    EXPECT_FALSE(second.holds(&r));
}

TEST(TaggedList, AHandleNamesOneUseOfItsRecord) {
    List online(2);
    Record r;
    // Not 0: a handle of generation 0 equals the plain address, and the comparison below would
    // fail.
    r.generation = 7;
    ASSERT_EQ(online.push_front(&r), ListChange::Done);
    struct Handle;
    Handle* first = ostrel::record_handle<Handle>(&r);
    EXPECT_NE(static_cast<void*>(first), static_cast<void*>(&r)) << "the generation is in the handle";
    EXPECT_EQ(ostrel::record_of_handle<Record>(first), &r);
    EXPECT_EQ(online.find(first), &r);

    // The record goes and comes back for another use.
    ASSERT_EQ(online.remove(&r), ListChange::Done);
    // The generation still matches at this point. The handle finds nothing because find looks only
    // at records in the list.
    EXPECT_EQ(online.find(first), nullptr);
    // The list never changes the generation itself; whoever hands the record out again must do it,
    // or old handles stay valid.
    ++r.generation;
    ASSERT_EQ(online.push_front(&r), ListChange::Done);
    Handle* second = ostrel::record_handle<Handle>(&r);
    EXPECT_NE(first, second);
    EXPECT_EQ(online.find(first), nullptr) << "the old handle does not reach the new use";
    EXPECT_EQ(online.find(second), &r);
    EXPECT_FALSE(ostrel::handle_is_current(&r, first));
    EXPECT_TRUE(ostrel::handle_is_current(&r, second));
    EXPECT_EQ(ostrel::record_of_handle<Record>(second), &r);

    // After 65536 uses the generation comes round again.
    r.generation = static_cast<uint16_t>(r.generation + 65535);
    // 8 + 65535 is 65543, which is 7 in 16 bits, so the first handle matches again. This is the
    // limit of the scheme: a handle kept for exactly 65536 uses reaches the wrong life of its
    // record.
    EXPECT_EQ(online.find(first), &r);
    EXPECT_EQ(online.find(nullptr), nullptr);
}
