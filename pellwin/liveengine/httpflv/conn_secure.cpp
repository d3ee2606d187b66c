#include "liveengine/httpflv/conn.h"

namespace pellwin::liveengine::httpflv {

std::shared_ptr<ConnBase> MakeSecureConn(std::shared_ptr<Server::Impl> srv, tcp::socket s, uint64_t id) {
    auto& tls = *srv->tls;
    return std::make_shared<Conn<Secure>>(std::move(srv), Secure(beast::tcp_stream(std::move(s)), tls), id);
}

}  // namespace pellwin::liveengine::httpflv
