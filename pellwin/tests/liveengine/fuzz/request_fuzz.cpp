// The HTTP-FLV request front: Beast's parser with our limits, fed in pieces
// whose sizes come from the input, then the route of what it read.
#include <boost/beast/http/error.hpp>
#include <boost/asio/buffer.hpp>

#include <algorithm>
#include <cstdint>

#include "liveengine/httpflv/request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin::liveengine;
    if (size < 1) return 0;
    const size_t step = 1 + data[0] % 64;
    ++data, --size;
    httpflv::RequestParser parser;
    parser.eager(false);
    boost::beast::error_code ec;
    // The bytes arrive `step` more at a time; what the parser took is gone.
    size_t pos = 0, avail = 0;
    while (!parser.is_header_done()) {
        avail = std::min(size, avail + step);
        size_t used = parser.put(boost::asio::buffer(data + pos, avail - pos), ec);
        if (ec == boost::beast::http::error::need_more) {
            ec = {};
            if (avail == size) break;
            continue;
        }
        if (ec) return 0;
        pos += used;
        if (used == 0 && avail == size) break;
    }
    if (parser.is_header_done()) (void)httpflv::RouteOf(parser.Method(), parser.Target());
    return 0;
}
