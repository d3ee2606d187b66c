// The conversion client's frame reader on one end of a socket pair, the
// input written into the other end in chunks whose sizes the input's first
// byte picks; frames are read until the stream fails or ends.
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/write.hpp>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "common/aconvert/framereader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    if (size == 0) return 0;
    size_t chunk = size_t{data[0]} % 64 + 1;
    ++data;
    --size;
    boost::asio::io_context io;
    aconvert::LocalSocket reader(io), writer(io);
    boost::asio::local::connect_pair(reader, writer);
    std::thread feed([&] {
        boost::system::error_code ec;
        for (size_t at = 0; at < size && !ec; at += chunk)
            boost::asio::write(writer, boost::asio::buffer(data + at, std::min(chunk, size - at)), ec);
        writer.shutdown(boost::asio::socket_base::shutdown_send, ec);
    });
    for (;;) {
        qorvpp::Qorvpp frame;
        if (!aconvert::ReadQorvpp(reader, frame)) break;
    }
    // Unblocks the writer when the reader stopped early.
    boost::system::error_code ec;
    reader.shutdown(boost::asio::socket_base::shutdown_both, ec);
    feed.join();
    return 0;
}
