#include "system/famtree.h"

#include <cstring>
#include <new>

#include "system/platform_system.h"

namespace {

// One counter for every tree of the library, so an id names at most one node.
std::atomic<uint32_t> g_next_nodeid{1};

uint32_t take_nodeid() {
    uint32_t id = g_next_nodeid.fetch_add(1);
    // After a wrap 0 would come round; it never names a node.
    while (id == 0) id = g_next_nodeid.fetch_add(1);
    return id;
}

rwlock* lock_of(const tree_node* node) {
    const tree_node* root = node->root != nullptr ? node->root : node;
    return static_cast<rwlock*>(root->data);
}

tree_node* new_node(uint8_t type) {
    void* mem = tree_alloc(sizeof(tree_node));
    if (mem == nullptr) return nullptr;
    auto* node = new (mem) tree_node;
    node->data = nullptr;
    node->type = type;
    node->refcount.store(0);
    node->errtype.store(0);
    node->nodeid = 0;
    node->root = node->parent = node->prev = node->next = node->son = nullptr;
    node->sweeping.store(0);
    return node;
}

void free_node(tree_node* node) {
    node->~tree_node();
    tree_free(node);
}

// Pre-order successor of `n` that stays below `level_parent`: the first son,
// else the next sibling of the nearest node on the way up.
tree_node* walk_next(const tree_node* n, const tree_node* level_parent) {
    if (n->son != nullptr) return n->son;
    while (n != nullptr) {
        if (n->next != nullptr) return n->next;
        n = n->parent;
        if (n == level_parent) return nullptr;
    }
    return nullptr;
}

int match_id(tree_node* node, void* arg) { return node->nodeid == *static_cast<uint32_t*>(arg) ? 1 : 0; }

void unlink(tree_node* node) {
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else if (node->parent != nullptr)
        node->parent->son = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    node->prev = node->next = nullptr;
}

bool deletable(const tree_node* node) {
    return node->parent != nullptr && node->errtype.load() != 0 && node->refcount.load() == 0 &&
           node->son == nullptr;
}

}  // namespace

void* tree_alloc(size_t size) {
    const size_t pad = 8;
    auto* raw = static_cast<unsigned char*>(ssystem_malloc(size + pad));
    if (raw == nullptr) return nullptr;
    auto* p = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(raw) + pad) & ~uintptr_t{pad - 1});
    p[-1] = static_cast<unsigned char>(p - raw);  // the shift, to find the allocation again
    return p;
}

void tree_free(void* p) {
    if (p == nullptr) return;
    auto* q = static_cast<unsigned char*>(p);
    ssystem_free(q - q[-1]);
}

tree_node* tree_create(void) {
    auto* lock = static_cast<rwlock*>(tree_alloc(sizeof(rwlock)));
    if (lock == nullptr) return nullptr;
    rwlock_create(lock);
    tree_node* root = new_node(TREE_NODE_ROOT);
    if (root == nullptr) {
        rwlock_destroy(lock);
        tree_free(lock);
        return nullptr;
    }
    root->data = lock;
    root->nodeid = take_nodeid();
    return root;
}

void tree_destroy(tree_node* root) {
    if (root == nullptr || root->type != TREE_NODE_ROOT || root->parent != nullptr) return;
    auto* lock = static_cast<rwlock*>(root->data);
    rwlock_destroy(lock);
    tree_free(lock);
    free_node(root);
}

tree_node* tree_add_son(tree_node* parent, const void* record, uint32_t size, uint8_t type, uint32_t* nodeid,
                        int locked) {
    if (parent == nullptr) return nullptr;
    void* data = nullptr;
    if (record != nullptr && size > 0) {
        data = tree_alloc(size);
        if (data == nullptr) return nullptr;
        std::memcpy(data, record, size);
    }
    return tree_add_son_owned(parent, data, type, nodeid, locked);
}

tree_node* tree_add_son_owned(tree_node* parent, void* data, uint8_t type, uint32_t* nodeid, int locked) {
    tree_node* node = parent != nullptr ? new_node(type) : nullptr;
    if (node == nullptr) {
        tree_free(data);
        return nullptr;
    }
    node->data = data;
    node->nodeid = take_nodeid();
    node->root = parent->root != nullptr ? parent->root : parent;
    node->parent = parent;

    rwlock* lock = lock_of(parent);
    if (locked) rwlock_rdunlock(lock);
    rwlock_wrlock(lock);
    // A son of a parent that is already closing is born closed; otherwise it
    // would keep its parent from ever being swept.
    node->errtype.store(parent->errtype.load());
    tree_node* last = parent->son;
    while (last != nullptr && last->next != nullptr) last = last->next;
    if (last == nullptr)
        parent->son = node;
    else
        last->next = node;
    node->prev = last;
    if (nodeid != nullptr) *nodeid = node->nodeid;
    rwlock_wrunlock(lock);
    if (locked) rwlock_rdlock(lock);
    return node;
}

tree_node* tree_find(tree_node* start, tree_match_fn match, void* arg) {
    if (start == nullptr || match == nullptr) return nullptr;
    rwlock* lock = lock_of(start);
    rwlock_rdlock(lock);
    const tree_node* level_parent = start->parent;
    tree_node* n = start;
    while (n != nullptr) {
        n->refcount.fetch_add(1);
        if (match(n, arg) != 0) {
            rwlock_rdunlock(lock);
            return n;  // keeps the reference taken above
        }
        tree_node* next = walk_next(n, level_parent);
        n->refcount.fetch_sub(1);
        n = next;
    }
    rwlock_rdunlock(lock);
    return nullptr;
}

tree_node* tree_find_below(tree_node* parent, tree_match_fn match, void* arg) {
    if (parent == nullptr || match == nullptr) return nullptr;
    rwlock* lock = lock_of(parent);
    rwlock_rdlock(lock);
    tree_node* n = parent->son;
    while (n != nullptr) {
        n->refcount.fetch_add(1);
        if (match(n, arg) != 0) {
            rwlock_rdunlock(lock);
            return n;
        }
        tree_node* next = walk_next(n, parent);
        n->refcount.fetch_sub(1);
        n = next;
    }
    rwlock_rdunlock(lock);
    return nullptr;
}

tree_node* tree_find_node_byid(tree_node* start, uint32_t nodeid) {
    if (nodeid == 0) return nullptr;
    return tree_find(start, match_id, &nodeid);
}

void tree_node_ref(tree_node* node) {
    if (node != nullptr) node->refcount.fetch_add(1);
}

void tree_node_unref(tree_node* node) {
    if (node != nullptr) node->refcount.fetch_sub(1);
}

int tree_node_get_errtype(const tree_node* node) { return node == nullptr ? -1 : node->errtype.load(); }

int tree_node_get_sonnum(tree_node* node) {
    if (node == nullptr) return -1;
    rwlock* lock = lock_of(node);
    rwlock_rdlock(lock);
    int n = 0;
    for (const tree_node* s = node->son; s != nullptr; s = s->next) ++n;
    rwlock_rdunlock(lock);
    return n;
}

int tree_node_close(tree_node* node, uint8_t errtype) {
    if (node == nullptr) return 0;
    rwlock* lock = lock_of(node);
    rwlock_rdlock(lock);
    tree_node* n = node->son;
    while (n != nullptr) {
        n->refcount.fetch_add(1);
        n->errtype.store(errtype);
        tree_node* next = walk_next(n, node);
        n->refcount.fetch_sub(1);
        n = next;
    }
    rwlock_rdunlock(lock);
    node->errtype.store(errtype);
    return 0;
}

int tree_node_check_delete_node(tree_node* node, tree_sweep_fn before, tree_sweep_fn after) {
    if (node == nullptr) return 0;
    // Two sweeps may meet on one node; the first claims it, the other leaves it.
    uint8_t idle = 0;
    if (!node->sweeping.compare_exchange_strong(idle, 1)) return 0;
    rwlock* lock = lock_of(node);
    // The before-callback runs without the read side: it reports to callers
    // that may add nodes. The claim keeps the node linked meanwhile.
    rwlock_rdunlock(lock);
    if (before != nullptr) before(node);
    rwlock_wrlock(lock);
    int ret = 0;
    if (node->errtype.load() == 0)
        ret = -2;
    else if (node->refcount.load() != 0)
        ret = -3;
    else if (node->son != nullptr)
        ret = -4;
    if (ret != 0) {
        rwlock_wrunlock(lock);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_node_check_delete_node_real ret = %d \n", ret);
        rwlock_rdlock(lock);
        // Given up only under the read side, so no other sweep frees the node
        // before the caller's walk has moved on from it.
        node->sweeping.store(0);
        return 0;
    }
    unlink(node);
    rwlock_wrunlock(lock);
    if (after != nullptr) after(node);
    tree_free(node->data);
    free_node(node);
    rwlock_rdlock(lock);
    return 1;
}

void tree_node_check_delete(tree_node* root, tree_sweep_fn before, tree_sweep_fn after) {
    if (root == nullptr) return;
    rwlock* lock = lock_of(root);
    rwlock_rdlock(lock);
    tree_node* n = root;
    while (n != nullptr) {
        if (deletable(n) && tree_node_check_delete_node(n, before, after) == 1) {
            n = root;  // the tree changed: walk again, so parents follow their sons
            continue;
        }
        n = walk_next(n, root->parent);
    }
    rwlock_rdunlock(lock);
}

uint32_t tree_peek_next_nodeid(void) { return g_next_nodeid.load(); }

void tree_set_next_nodeid(uint32_t next) { g_next_nodeid.store(next); }
