// The singly linked list.
#include <gtest/gtest.h>

#include <vector>

#include "system/list.h"

namespace {

void* tag(intptr_t v) { return reinterpret_cast<void*>(v); }

std::vector<intptr_t> contents(list_node* list) {
    std::vector<intptr_t> out;
    for (list_node* n = list; n; n = n->next) out.push_back(reinterpret_cast<intptr_t>(n->data));
    return out;
}

int isEven(list_node* n, void* arg) {
    (void)arg;
    return reinterpret_cast<intptr_t>(n->data) % 2 == 0;
}

int never(list_node*, void*) { return 0; }

}  // namespace

TEST(List, InsertFindAndRemove) {
    list_node* list = list_create(tag(1));
    ASSERT_NE(list, nullptr);
    list_node* three = list_insert_end(list, tag(3));
    list_insert_after(list, tag(2));
    list = list_insert_beginning(list, tag(0));
    list_insert_end(list, tag(4));
    EXPECT_EQ(contents(list), (std::vector<intptr_t>{0, 1, 2, 3, 4}));

    EXPECT_EQ(list_find_node(list, three), three);
    EXPECT_EQ(list_find_data(list, tag(3)), three);
    EXPECT_EQ(list_find_data(list, tag(9)), nullptr);
    EXPECT_EQ(list_find_custom(list, isEven, nullptr), list);
    EXPECT_EQ(list_find_custom(list->next, isEven, nullptr)->data, tag(2));
    EXPECT_EQ(list_find_custom(list, never, nullptr), nullptr);
    EXPECT_EQ(list_find_custom(list, nullptr, nullptr), nullptr);

    list_remove(&list, three);
    EXPECT_EQ(contents(list), (std::vector<intptr_t>{0, 1, 2, 4}));
    EXPECT_EQ(list_find_node(list, three), nullptr);
    list_remove(&list, list);  // the first: the list moves on
    EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 2, 4}));
    list_remove_data(&list, tag(4));
    list_remove_data(&list, tag(8));
    EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 2}));

    list_destroy(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(List, NodesOutsideTheListChangeNothing) {
    list_node* list = list_create(tag(1));
    list_insert_end(list, tag(2));
    list_node* other = list_create(tag(1));
    list_remove(&list, other);
    EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 2}));
    EXPECT_EQ(list_find_node(list, other), nullptr);

    // Appending to no list gives an unlinked node.
    list_node* loose = list_insert_end(nullptr, tag(7));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->next, nullptr);
    EXPECT_EQ(list_insert_after(nullptr, tag(5)), nullptr);

    list_node* empty = nullptr;
    list_remove(&empty, other);
    list_remove(nullptr, other);
    list_destroy(nullptr);
    list_destroy(&empty);
    list_destroy(&list);
    list_destroy(&other);
    list_destroy(&loose);
}
