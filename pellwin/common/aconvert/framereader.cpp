#include "common/aconvert/framereader.h"

#include <boost/asio/read.hpp>

#include "baselib/common/format.h"

namespace pellwin::aconvert {
namespace {

Status readExactly(LocalSocket& sock, uint8_t* data, size_t n) {
    boost::system::error_code ec;
    boost::asio::read(sock, boost::asio::buffer(data, n), ec);
    if (ec == boost::asio::error::eof) return Error::Eof();
    if (ec) return Error(ec.message());
    return Ok();
}

}  // namespace

Status ReadQorvpp(LocalSocket& sock, qorvpp::Qorvpp& out) {
    Bytes frame(4);
    if (auto st = readExactly(sock, frame.data(), 2); !st) return st;
    if (frame[0] != qorvpp::kMarker0 || frame[1] != qorvpp::kMarker1)
        return Error::Format("fix header: [%x], notm atch: 0x55,0xaa", Bytes(frame.begin(), frame.begin() + 2));
    if (auto st = readExactly(sock, frame.data() + 2, 2); !st) return st;
    size_t length = size_t{frame[2]} << 8 | frame[3];
    frame.resize(4 + length);
    if (auto st = readExactly(sock, frame.data() + 4, length); !st) return st;
    return out.Unpack(frame);
}

}  // namespace pellwin::aconvert
