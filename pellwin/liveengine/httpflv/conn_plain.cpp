#include "liveengine/httpflv/conn.h"

namespace pellwin::liveengine::httpflv {

std::shared_ptr<ConnBase> MakePlainConn(std::shared_ptr<Server::Impl> srv, tcp::socket s, uint64_t id) {
    return std::make_shared<Conn<Plain>>(std::move(srv), Plain(std::move(s)), id);
}

}  // namespace pellwin::liveengine::httpflv
