// The login exchange of a client connection.
#include "streams_service_app/ss_node.h"

int login_request(tree_node* client) {
    ss_client_node_s* c = ss_client_of(client);
    if (c == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "client null\n");
        return -1;
    }
    return 0;
}
