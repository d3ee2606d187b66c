#include "httpserver/takentls.h"

#include "baselib/common/executor.h"
#include "logs/qelog.h"

namespace pellwin::httpserver {

TakenTls::TakenTls(std::shared_ptr<boost::asio::io_context> io, Stream stream)
    : io_(std::move(io)), work_(io_->get_executor()), stream_(std::move(stream)) {
    io_->restart();
    loop_->running = true;
    // The loop holds the context: when the owner goes from inside one of its
    // handlers, the loop finishes what is queued, then ends with it.
    auto posted = SharedExecutor().PostLoop([io = io_, loop = loop_] {
        {
            std::lock_guard<std::mutex> l(loop->mu);
            loop->thread = std::this_thread::get_id();
        }
        io->run();
        std::lock_guard<std::mutex> l(loop->mu);
        loop->running = false;
        loop->ended.notify_all();
    });
    if (!posted) {
        // Only while the process stops: the stream's operations then never
        // complete, and its taker's own time-outs end it.
        logs::DefaultLog()->Warnf("httpserver, a TLS connection handed over has no loop: %s.", posted.error());
        loop_->running = false;
    }
}

TakenTls::~TakenTls() {
    // The stream goes while its context still runs; then nothing holds the
    // context's loop, which ends once its last handler returns.
    stream_.reset();
    work_.reset();
    std::unique_lock<std::mutex> l(loop_->mu);
    if (loop_->thread == std::this_thread::get_id()) return;
    loop_->ended.wait(l, [&] { return !loop_->running; });
}

std::shared_ptr<TakenTls::Stream> TakenTls::Share(std::shared_ptr<TakenTls> owner) {
    Stream* s = &*owner->stream_;
    return std::shared_ptr<Stream>(std::move(owner), s);
}

}  // namespace pellwin::httpserver
