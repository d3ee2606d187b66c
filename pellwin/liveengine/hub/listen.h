// Opening the engine's listeners: an "ip:port" text (":port" alone means
// 127.0.0.1, the engine binds nothing wider unless told) to a bound,
// listening acceptor.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <string>

#include "baselib/common/result.h"

namespace pellwin::liveengine::hub {

Result<boost::asio::ip::tcp::endpoint> ListenEndpoint(const std::string& addr);
// Opens, binds and listens; errors name `what` and the address.
Status Listen(boost::asio::ip::tcp::acceptor& acceptor, const std::string& addr, const char* what);

}  // namespace pellwin::liveengine::hub
