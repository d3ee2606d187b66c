// Reading one data-point frame off the conversion service's socket: the
// marker, the length, the rest of the frame, then the whole frame unpacked
// with its checksum checked.
#pragma once

#include <boost/asio/local/stream_protocol.hpp>

#include "baselib/common/result.h"
#include "qorvpp/qorvpp.h"

namespace pellwin::aconvert {

using LocalSocket = boost::asio::local::stream_protocol::socket;

// A wrong marker fails with "fix header: [%x], notm atch: 0x55,0xaa" and the
// stream is not searched further. At most 65535 + 4 bytes are read.
Status ReadQorvpp(LocalSocket& sock, qorvpp::Qorvpp& out);

}  // namespace pellwin::aconvert
