// The doubly linked lists of the waiter pool, with their consistency guards.
#include "mirv_msg_userdata.h"
#include "utl_log.h"

int mirv_msg_list_push(mirv_msg_list_s* list, mirv_msg_userdata_s* node) {
    if (node->list_tag != MIRV_MSG_LIST_NONE) {
        UTL_LOG(UTL_LOG_WARN, "MIRV_COM", "node %p (%d) was already in list %p", static_cast<void*>(node),
                static_cast<int>(node->list_tag), static_cast<void*>(list));
        return -1;
    }
    node->prev = nullptr;
    node->next = list->head;
    if (list->head) list->head->prev = node;
    list->head = node;
    node->list_tag = list->tag;
    ++list->count;
    return 0;
}

int mirv_msg_list_remove(mirv_msg_list_s* list, mirv_msg_userdata_s* node) {
    if (node->list_tag != list->tag) {
        UTL_LOG(UTL_LOG_WARN, "MIRV_COM", "node %p (%d) was not in list %p (%d)", static_cast<void*>(node),
                static_cast<int>(node->list_tag), static_cast<void*>(list), static_cast<int>(list->tag));
        return -1;
    }
    if (node->prev)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next) node->next->prev = node->prev;
    node->next = node->prev = nullptr;
    node->list_tag = MIRV_MSG_LIST_NONE;
    --list->count;
    return 0;
}

mirv_msg_userdata_s* mirv_msg_list_pop(mirv_msg_list_s* list) {
    mirv_msg_userdata_s* node = list->head;
    if (node) mirv_msg_list_remove(list, node);
    return node;
}

bool mirv_msg_list_contains(const mirv_msg_list_s* list, const mirv_msg_userdata_s* node) {
    for (const mirv_msg_userdata_s* p = list->head; p; p = p->next)
        if (p == node) return true;
    return false;
}

mirv_msg_userdata_s* mirv_msg_list_find_token(const mirv_msg_list_s* list, uint64_t token) {
    if (token == 0) return nullptr;
    for (mirv_msg_userdata_s* p = list->head; p; p = p->next)
        if (p->token == token) return p;
    return nullptr;
}
