#pragma once
// Tree of reference-counted nodes shared by the streams service and the
// transports. Threads hand nodes to each other by id only: a lookup takes a
// reference that the looker gives back. Closing only marks a node and its
// subtree with a close reason; the sweep frees marked nodes once nobody
// holds a reference and they have no sons, with a before- and an
// after-callback around the unlinking.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "system/rwlock.h"

enum { TREE_NODE_ROOT = 99 };  // the character 'c'

struct tree_node {
    void* data;  // payload, owned by the node; the root's is the tree's lock
    uint8_t type;
    std::atomic<uint32_t> refcount;
    std::atomic<uint8_t> errtype;  // close reason, 0 while open
    uint32_t nodeid;
    tree_node* root;
    tree_node* parent;
    tree_node* prev;
    tree_node* next;
    tree_node* son;  // first son
    std::atomic<uint8_t> sweeping;  // a sweep is deleting this node; others leave it
};

// Memory for nodes, payloads and other records that hold pointers or 64-bit
// atomics: from ssystem_malloc, moved to an 8-byte boundary (the memory pool
// keeps only 4). Payloads handed to the tree come from here.
void* tree_alloc(size_t size);
void tree_free(void* p);

// Non-zero stops a walk at the node (it is returned with a reference).
typedef int (*tree_match_fn)(tree_node* node, void* arg);
typedef void (*tree_sweep_fn)(tree_node* node);

tree_node* tree_create(void);
// For a root only: the lock and the root go; linked nodes are not freed.
void tree_destroy(tree_node* root);

// A new last son of `parent` holding a copy of `size` bytes of `record` (no
// payload for none or 0). `locked` non-zero: the caller holds the read side
// (it adds from inside a walk). Null when there is no parent or no memory.
tree_node* tree_add_son(tree_node* parent, const void* record, uint32_t size, uint8_t type, uint32_t* nodeid,
                        int locked);
// The same with a payload the caller built in place (from tree_alloc);
// the node owns it from now on, also when null is returned.
tree_node* tree_add_son_owned(tree_node* parent, void* data, uint8_t type, uint32_t* nodeid, int locked);

// Pre-order from `start`: the node, its sons, then its following siblings,
// each with its subtree. The first match comes back with one reference.
tree_node* tree_find(tree_node* start, tree_match_fn match, void* arg);
tree_node* tree_find_node_byid(tree_node* start, uint32_t nodeid);
// The same walk over the subtree under `parent` only (its sons first).
tree_node* tree_find_below(tree_node* parent, tree_match_fn match, void* arg);

void tree_node_ref(tree_node* node);
void tree_node_unref(tree_node* node);
// 0..255, -1 for null.
int tree_node_get_errtype(const tree_node* node);
// Direct sons, -1 for null.
int tree_node_get_sonnum(tree_node* node);
// Marks the node and its whole subtree; the last value written wins. 0.
int tree_node_close(tree_node* node, uint8_t errtype);

// Frees every closed, unreferenced node without sons, sons before parents.
void tree_node_check_delete(tree_node* root, tree_sweep_fn before, tree_sweep_fn after);
// Entered with the read side held; 1 when the node was freed.
int tree_node_check_delete_node(tree_node* node, tree_sweep_fn before, tree_sweep_fn after);

// The next id the process-wide counter would hand out (tests).
uint32_t tree_peek_next_nodeid(void);
// Moves the process-wide counter (tests of the wrap).
void tree_set_next_nodeid(uint32_t next);

// Holds the reference a lookup took for the length of one operation; the
// node may be null (the lookup found none).
class tree_node_ref {
public:
    explicit tree_node_ref(tree_node* node) : node_(node) {}
    ~tree_node_ref() { tree_node_unref(node_); }
    tree_node_ref(const tree_node_ref&) = delete;
    tree_node_ref& operator=(const tree_node_ref&) = delete;
    tree_node* get() const { return node_; }
    bool closing() const { return node_->errtype.load() != 0; }

private:
    tree_node* node_;
};
