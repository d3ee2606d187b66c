#pragma once
// Singly linked list of pointer-sized values. A list is a pointer to its first
// node; nodes come from ssystem_malloc and go back through ssystem_free; the
// data is never touched. No function takes a lock.
struct list_node {
    void* data;
    list_node* next;
};

typedef int (*list_predicate)(list_node* node, void* arg);

// A one-node list, or null when allocation fails.
list_node* list_create(void* data);
// The new node appended at the tail; with a null list the node is returned
// unlinked. Null on allocation failure.
list_node* list_insert_end(list_node* list, void* data);
// The new node in front of the list (the new first node).
list_node* list_insert_beginning(list_node* list, void* data);
// The new node linked behind `node`; null for a null node or allocation failure.
list_node* list_insert_after(list_node* node, void* data);
// Unlinks and frees `node` when it is in the list (moving *list on when it was
// the first); nothing otherwise.
void list_remove(list_node** list, list_node* node);
// The same for the first node holding `data`.
void list_remove_data(list_node** list, void* data);
list_node* list_find_node(list_node* list, list_node* node);
list_node* list_find_data(list_node* list, void* data);
// The first node for which predicate(node, arg) is non-zero; null for a null
// predicate or when none matches.
list_node* list_find_custom(list_node* list, list_predicate predicate, void* arg);
// Frees every node (not the data) and sets *list to null.
void list_destroy(list_node** list);
