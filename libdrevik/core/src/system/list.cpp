/*
 * Links and unlinks small nodes taken from the library allocator, so with an open pool they use up
 * its space. The functions that add share newNode and return the new node, so a caller that
 * prepends must keep the result as its new first node. The removing ones share removeFirst and
 * take the address of the list pointer, because the first node may be the one that goes.
 */
#include "system/list.h"

#include "system/platform_system.h"

namespace {

list_node* newNode(void* data, list_node* next) {
    list_node* n = static_cast<list_node*>(ssystem_malloc(sizeof(list_node)));
    if (!n) return nullptr;
    n->data = data;
    n->next = next;
    return n;
}

// Unlinks the first node matching `match` and frees it.
template <class Match>
void removeFirst(list_node** list, Match match) {
    if (!list) return;
    // link is the address of the pointer leading to the current node, at first the caller's own
    // list variable, so removing the first node needs no special case.
    for (list_node** link = list; *link; link = &(*link)->next) {
        if (match(*link)) {
            list_node* gone = *link;
            *link = gone->next;
            ssystem_free(gone);
            return;
        }
    }
}

}  // namespace

list_node* list_create(void* data) { return newNode(data, nullptr); }

list_node* list_insert_end(list_node* list, void* data) {
    list_node* n = newNode(data, nullptr);
    // On a failed allocation the existing list stays as it was.
    if (!n || !list) return n;
    list_node* tail = list;
    while (tail->next) tail = tail->next;
    tail->next = n;
    return n;
}

list_node* list_insert_beginning(list_node* list, void* data) { return newNode(data, list); }

list_node* list_insert_after(list_node* node, void* data) {
    if (!node) return nullptr;
    list_node* n = newNode(data, node->next);
    if (n) node->next = n;
    return n;
}

void list_remove(list_node** list, list_node* node) {
    removeFirst(list, [node](list_node* n) { return n == node; });
}

void list_remove_data(list_node** list, void* data) {
    removeFirst(list, [data](list_node* n) { return n->data == data; });
}

list_node* list_find_node(list_node* list, list_node* node) {
    for (list_node* n = list; n; n = n->next)
        if (n == node) return n;
    return nullptr;
}

list_node* list_find_data(list_node* list, void* data) {
    for (list_node* n = list; n; n = n->next)
        if (n->data == data) return n;
    return nullptr;
}

list_node* list_find_custom(list_node* list, list_predicate predicate, void* arg) {
    if (!predicate) return nullptr;
    for (list_node* n = list; n; n = n->next)
        if (predicate(n, arg)) return n;
    return nullptr;
}

void list_destroy(list_node** list) {
    if (!list) return;
    list_node* n = *list;
    while (n) {
        // Read before the free, after which n->next may no longer be touched.
        list_node* next = n->next;
        ssystem_free(n);
        n = next;
    }
    *list = nullptr;
}
