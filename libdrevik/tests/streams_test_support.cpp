#include "streams_test_support.h"

#include <sys/socket.h>
#include <unistd.h>

namespace drevik_test {

uint16_t freeUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = loopback();
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

namespace {

struct Collect {
    uint8_t type;
    std::vector<uint32_t>* ids;
};

int collect(tree_node* node, void* arg) {
    auto* c = static_cast<Collect*>(arg);
    if (node->type == c->type) c->ids->push_back(node->nodeid);
    return 0;
}

}  // namespace

std::vector<uint32_t> nodeIds(tree_node* root, uint8_t type) {
    std::vector<uint32_t> ids;
    if (root == nullptr) return ids;
    Collect c{type, &ids};
    tree_find(root, collect, &c);
    return ids;
}

}  // namespace drevik_test
