// A close of the client's WebSocket while its writes are finishing: the
// queue the close emptied is left alone by the write that completes after it.
#include <gtest/gtest.h>

#include "common/global/wsutil.h"
#include "common/global/wswriter.h"
#include "support/websocket_pair.h"

namespace pellwin::global {
namespace {

using namespace std::chrono_literals;

TEST(WsWriterClose, CloseRightAfterWritesLeavesNothingBehind) {
    for (int round = 0; round < 30; ++round) {
        testsupport::WebSocketPair pair;
        auto ws = QueuedWebsocket::Make(pair.TakeServerSocket(), {});
        pair.RunIo();
        std::mutex lock;
        const Bytes payload(2000, 7);
        for (int i = 0; i < 20; ++i)
            (void)WebsocketWriteMsg("t", ws, {{"n", int64_t(i)}, {"b", ByteRef{&payload}}}, lock);
        ws->Close();
        ASSERT_TRUE(pair.WaitClientClosed(20s)) << round;
        EXPECT_TRUE(ws->Closed());
        EXPECT_FALSE(WebsocketWriteMsg("t", ws, {{"n", int64_t(-1)}}, lock).ok());
        EXPECT_LE(pair.Messages().size(), 20u);
    }
}

}  // namespace
}  // namespace pellwin::global
