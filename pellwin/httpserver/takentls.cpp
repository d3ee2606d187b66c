#include "httpserver/takentls.h"

namespace pellwin::httpserver {

TakenTls::TakenTls(std::shared_ptr<boost::asio::io_context> io, Stream stream)
    : io_(std::move(io)), work_(io_->get_executor()), stream_(std::move(stream)) {
    // The thread holds the context: when the owner goes from inside one of
    // its handlers, the thread finishes what is queued, then ends with it.
    io_->restart();
    runner_ = std::thread([io = io_] { io->run(); });
}

TakenTls::~TakenTls() {
    // The stream goes while its context still runs; then nothing holds the
    // context's thread.
    stream_.reset();
    work_.reset();
    if (runner_.get_id() == std::this_thread::get_id()) runner_.detach();
    else if (runner_.joinable()) runner_.join();
}

std::shared_ptr<TakenTls::Stream> TakenTls::Share(std::shared_ptr<TakenTls> owner) {
    Stream* s = &*owner->stream_;
    return std::shared_ptr<Stream>(std::move(owner), s);
}

}  // namespace pellwin::httpserver
