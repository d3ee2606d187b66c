// The Connection contract over real TCP sockets on 127.0.0.1.
#include "qerpc/qetcp/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "pair.h"

namespace pellwin::qetcp {
namespace {

using namespace std::chrono_literals;
using testing::MakePair;

TEST(Connection, CloseTwiceRunsTheCallbackOnce) {
    auto p = MakePair();
    std::atomic<int> calls{0};
    RPCConn* seen = nullptr;
    ASSERT_TRUE(p.accepted->SetCloseCB([&](const RPCConnPtr& c) {
                    ++calls;
                    seen = c.get();
                }).ok());
    EXPECT_TRUE(p.accepted->Close().ok());
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(seen, p.accepted.get());
    EXPECT_TRUE(p.accepted->IsClose());
    EXPECT_TRUE(p.accepted->HandleClose()->Done());
    auto again = p.accepted->Close();
    ASSERT_FALSE(again.ok());
    EXPECT_NE(again.error().text().find("use of closed network connection"), std::string::npos) << again.error().text();
    EXPECT_EQ(calls.load(), 1);
}

TEST(Connection, AfterCloseNothingIsCounted) {
    auto p = MakePair();
    const Bytes data = ToBytes("12345");
    ASSERT_TRUE(p.dialled()->Write(data.data(), data.size()).ok());
    EXPECT_EQ(testing::ReadExactly(*p.accepted, 5), data);
    EXPECT_EQ(p.dialled()->GetSpeed().writeTotal, 5);
    EXPECT_EQ(p.accepted->GetSpeed().readTotal, 5);
    ASSERT_TRUE(p.dialled()->Close().ok());
    auto w = p.dialled()->Write(data.data(), data.size());
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error().text(), "use close connection");
    uint8_t b;
    auto r = p.dialled()->Read(&b, 1);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "use close connection");
    EXPECT_EQ(p.dialled()->GetSpeed().writeTotal, 5);
    // The peer sees the end of the stream.
    auto end = p.accepted->Read(&b, 1);
    ASSERT_FALSE(end.ok());
    EXPECT_TRUE(end.error().isEof());
}

TEST(Connection, AutoCryptKeepsTheKeyWhenGivenNone) {
    auto p = MakePair();
    EXPECT_TRUE(p.accepted->AutoCrypt());
    EXPECT_TRUE(p.accepted->FixAESKey().empty());
    p.accepted->SetAutoCrypt(true, ToBytes("k1"));
    p.accepted->SetAutoCrypt(false, Bytes());
    EXPECT_FALSE(p.accepted->AutoCrypt());
    EXPECT_EQ(p.accepted->FixAESKey(), ToBytes("k1"));
}

TEST(Connection, SequenceNumbersWrapAfter65535) {
    auto p = MakePair();
    uint64_t last = 0;
    for (int i = 1; i <= 65535; ++i) {
        last = p.accepted->GetSeqID();
        ASSERT_EQ(last, static_cast<uint64_t>(i));
    }
    EXPECT_EQ(p.accepted->GetSeqID(), 1u);
}

TEST(Connection, ActivityAndLiveSpeed) {
    const Bytes data(1000, 7);
    {
        SetRealFlag(false);
        auto p = MakePair();
        ASSERT_TRUE(p.dialled()->Write(data.data(), data.size()).ok());
        testing::ReadExactly(*p.accepted, data.size());
        auto live = p.accepted->GetLiveSpeed();
        EXPECT_EQ(live.recvBytes, 0);
        EXPECT_EQ(live.sendBytes, 0);
        EXPECT_EQ(live.recvOldestMs, 0);
        EXPECT_EQ(live.sendOldestMs, 0);
        auto active = p.accepted->GetLastActive();
        EXPECT_GT(active.readMs, 0);
        EXPECT_EQ(active.writeMs, 0);
        ASSERT_TRUE(p.accepted->Close().ok());
        EXPECT_EQ(p.accepted->GetLastActive().readMs, 0);
        EXPECT_EQ(p.accepted->GetLastActive().writeMs, 0);
    }
    SetRealFlag(true);
    auto p = MakePair();
    SetRealFlag(false);
    ASSERT_TRUE(p.dialled()->Write(data.data(), data.size()).ok());
    EXPECT_EQ(testing::ReadExactly(*p.accepted, data.size()).size(), data.size());
    EXPECT_EQ(p.dialled()->GetLiveSpeed().sendBytes, 1000);
    EXPECT_GT(p.dialled()->GetLiveSpeed().sendOldestMs, 0);
    EXPECT_EQ(p.accepted->GetLiveSpeed().recvBytes, 1000);
}

TEST(Connection, Names) {
    auto p = MakePair();
    std::string port = testing::portOf(p.server->Addr());
    std::string cport = testing::portOf(p.dialled()->LocalAddr());
    EXPECT_EQ(p.accepted->String(), "T-" + port + "-127.0.0.1:" + cport);
    EXPECT_EQ(p.accepted->LogPre(), "T-127.0.0.1:" + port + "-127.0.0.1:" + cport);
    EXPECT_EQ(p.accepted->LogPreShort(), "T-127.0.0.1:" + cport);
    EXPECT_EQ(p.dialled()->String(), "T-" + cport + "-127.0.0.1:" + port);
    EXPECT_EQ(p.client->String(), p.dialled()->String());
    ASSERT_TRUE(p.accepted->SetCT("M").ok());
    EXPECT_EQ(p.accepted->Type(), "M");
}

TEST(Connection, AttributeAndState) {
    auto p = MakePair();
    auto none = p.accepted->GetAttr();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().text(), "not set attr");
    ASSERT_TRUE(p.accepted->SetAttr(std::string("session-1")).ok());
    EXPECT_EQ(std::any_cast<std::string>(p.accepted->GetAttr().value()), "session-1");
    EXPECT_EQ(p.accepted->GetState().value(), kStateOpen);
    ASSERT_TRUE(p.accepted->SetState(7).ok());
    EXPECT_EQ(p.accepted->GetState().value(), 7u);
    EXPECT_FALSE(p.accepted->IsClose());
    p.accepted->SetReadRawPacket(true);
    EXPECT_TRUE(p.accepted->GetReadRawPacket());
}

TEST(Connection, KeepAliveIsOffOnBothEnds) {
    auto p = MakePair();
    EXPECT_EQ(testing::KeepAliveOf(p.dialled()->Socket().NativeHandle()), 0);
    EXPECT_EQ(testing::KeepAliveOf(p.accepted->Socket().NativeHandle()), 0);

    // The check can tell: a listener asked for keep-alive sets it.
    auto s = NewTCPServer("127.0.0.1:0");
    ASSERT_TRUE(s.ok());
    s.value()->SetKeepAlive(true);
    auto accepted = std::async(std::launch::async, [&] { return s.value()->Accept(); });
    ClientConn c("tcp://" + s.value()->Addr(), {}, 3s);
    ASSERT_TRUE(c.Connect().ok());
    auto a = accepted.get();
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(testing::KeepAliveOf(a.value()->Socket().NativeHandle()), 1);
}

TEST(Connection, ReadDeadlineFailsTheReadOnly) {
    auto p = MakePair();
    ASSERT_TRUE(p.accepted->SetReadDeadline(Clock::now() + 100ms).ok());
    uint8_t b;
    auto r = p.accepted->Read(&b, 1);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text().find("i/o timeout"), std::string::npos) << r.error().text();
    EXPECT_FALSE(p.accepted->IsClose());
    ASSERT_TRUE(p.accepted->SetReadDeadline(kNoDeadline).ok());
    ASSERT_TRUE(p.dialled()->Write(&b, 1).ok());
    EXPECT_TRUE(p.accepted->Read(&b, 1).ok());
}

TEST(Connection, CloseWakesABlockedReader) {
    auto p = MakePair();
    auto reading = std::async(std::launch::async, [&] {
        uint8_t b;
        return p.accepted->Read(&b, 1);
    });
    // nothing more may follow: the read blocks
    ASSERT_EQ(reading.wait_for(100ms), std::future_status::timeout);
    ASSERT_TRUE(p.accepted->Close().ok());
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(reading.get().ok());
}

TEST(Connection, CloseWakesAWriterStuckOnAPeerThatReadsNothing) {
    auto p = MakePair();
    Bytes big(64 << 20, 1);
    auto writing = std::async(std::launch::async, [&] { return p.dialled()->Write(big.data(), big.size()); });
    // nothing more may follow: the write blocks
    ASSERT_EQ(writing.wait_for(200ms), std::future_status::timeout);
    ASSERT_TRUE(p.dialled()->Close().ok());
    ASSERT_EQ(writing.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(writing.get().ok());
}

TEST(Connection, ConcurrentWritesNeverInterleave) {
    auto p = MakePair();
    constexpr int kThreads = 8, kFrames = 200;
    constexpr size_t kSize = 3000;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            Bytes frame(kSize, static_cast<uint8_t>(t));
            for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(p.dialled()->Write(frame.data(), frame.size()).ok());
        });
    }
    for (int i = 0; i < kThreads * kFrames; ++i) {
        Bytes f = testing::ReadExactly(*p.accepted, kSize);
        ASSERT_EQ(f.size(), kSize);
        ASSERT_EQ(std::count(f.begin(), f.end(), f[0]), static_cast<long>(kSize));
    }
    for (auto& w : writers) w.join();
}

}  // namespace
}  // namespace pellwin::qetcp
