/*
 * Tests the audio conversion client against a fake service on a local socket. Each fixture test
 * scripts how the fake treats a coming request, calls the client, then checks the result, the
 * requests the fake recorded, the client's link state and its log. The client dials on its first
 * request, matches answers to requests by sequence number and keeps the service's handles in a
 * cache by device and type. Expected numbers depend on how many requests went before, so adding a
 * request to a test shifts the ones after it.
 */
#include "common/aconvert/aconvert.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "fake_aconvert.h"
#include "logs/logbuffer.h"
#include "support/hex.h"
#include "testsupport/wait.h"

namespace pellwin::aconvert {
namespace {

using fakeaconvert::Action;
using fakeaconvert::FakeAconvert;
using testsupport::H;
using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

// A generous bound for state that a slow machine reaches late.
constexpr auto kPatience = 20s;

// The client under test with its log in a buffer.
class AConvertTest : public ::testing::Test {
protected:
    // The fake is a member and already exists here, so its path is valid. The log has to be made
    // before the client that takes it. Nothing is dialled yet.
    void SetUp() override {
        buffer_ = logs::NewLB(1 << 20);
        log_ = logs::NewLogToSink(buffer_, logs::Encoding::Console, false);
        client_ = AudioConvert::NewAConvert(fake_.Path(), log_);
    }

    // Everything logged so far.
    std::string Logged() {
        // Reading takes the text out of the buffer, so the pieces are gathered in logged_; a later
        // call then still finds the lines an earlier call has read.
        uint8_t chunk[4096];
        for (size_t n; (n = buffer_->Read(chunk, sizeof chunk)) > 0;) logged_.append(reinterpret_cast<char*>(chunk), n);
        return logged_;
    }

    // Members are destroyed in reverse order, so the client goes before its log and before the
    // fake it is connected to. Keep fake_ declared ahead of client_.
    FakeAconvert fake_;
    std::shared_ptr<logs::LogBuffer> buffer_;
    logs::QELogPtr log_;
    std::unique_ptr<AudioConvert> client_;
    std::string logged_;
};

TEST_F(AConvertTest, FirstRequestIsTheExactFrameWithNumberOne) {
    EXPECT_EQ(client_->State(), kStateNotConnected);  // made without connecting
    EXPECT_EQ(fake_.Connections(), 0);
    auto fd = client_->CreateFD("dev1", kDevToClient121, 8000, 16000, 1);
    ASSERT_TRUE(fd.ok()) << fd.error().text();
    EXPECT_EQ(fd.value(), 1);
    auto reqs = fake_.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The whole frame is compared, so a change in the encoding shows here even if the fake would
    // still accept it.
    EXPECT_EQ(reqs[0].frame, H("55 AA 00 17 00 04 04 00 00 01 00 01 A5 EE 01 04 00 C0 3E 80 7D 01 00 00 00 E8 BA"));
    EXPECT_EQ(reqs[0].seq, 1u);
    EXPECT_EQ(client_->State(), kStateConnected);
    EXPECT_NE(Logged().find("AudioConvert, CreateFD, did: dev1, fd: 1, key: dev1-0 OK."), std::string::npos);
}

TEST_F(AConvertTest, CreateFDOncePerDeviceAndType) {
    fake_.SetNextHandle(41);
    EXPECT_EQ(client_->CreateFD("dev1", kDevToClient41, 8000, 8000, 1).value(), 41);
    // The rates differ from the first call, yet handle 41 comes back and no second request goes
    // out: the key dev1-1 holds device and type but not the rates. A channel keeps the rates it
    // was opened with.
    EXPECT_EQ(client_->CreateFD("dev1", kDevToClient41, 16000, 16000, 1).value(), 41);
    EXPECT_EQ(fake_.Requests().size(), 1u);
    EXPECT_NE(Logged().find("AudioConvert, CreateFD, did: dev1, key: dev1-1 find, skip."), std::string::npos);
    EXPECT_EQ(client_->Channels(), 1u);

    // An answer without an integer fails at once; nothing is stored.
    fake_.Script(Action::NoInteger);
    auto noInt = client_->CreateFD("dev2", kDevToClient41, 8000, 8000, 1);
    EXPECT_FALSE(noInt.ok());
    EXPECT_EQ(client_->Channels(), 1u);
}

TEST_F(AConvertTest, AnswerWithoutACommandIsDroppedAndTheRequestFails) {
    fake_.Script(Action::NoCommand);
    auto fd = client_->CreateFD("dev1", kDevToClient121, 8000, 16000, 1);
    ASSERT_FALSE(fd.ok());
    // The dropped answer never reaches the waiting request, so the failure is the time-out and not
    // a decoding error. Channels and waiting entries must both be back at zero afterwards.
    EXPECT_EQ(fd.error().text(), "write timeout(2000ms), seq: 1");
    EXPECT_EQ(client_->Channels(), 0u);
    EXPECT_EQ(client_->Waiting(), 0u);
}

TEST_F(AConvertTest, SilentServiceTimesOutAndTheNextRequestRedials) {
    fake_.Script(Action::Silent);
    auto fd = client_->CreateFD("dev1", kDevToClient121, 8000, 16000, 1);
    ASSERT_FALSE(fd.ok());
    EXPECT_EQ(fd.error().text(), "write timeout(2000ms), seq: 1");
    // A time-out marks the whole link broken, not just the one request; that is what makes the
    // next call dial again.
    EXPECT_EQ(client_->State(), kStateBroken);
    EXPECT_EQ(fake_.Connections(), 1);

    auto again = client_->CreateFD("dev1", kDevToClient121, 8000, 16000, 1);
    ASSERT_TRUE(again.ok()) << again.error().text();
    EXPECT_EQ(fake_.Connections(), 2);
    EXPECT_EQ(fake_.Requests().back().connection, 2);
    // Numbering goes on across connections: the timed-out request took 1, so the first one on the
    // new link is 2. An answer to the old request can then not be taken for the new one's.
    EXPECT_EQ(fake_.Requests().back().seq, 2u);
}

TEST_F(AConvertTest, InvokeAndWriteFailures) {
    auto pkg = NewRequest(kCidOpen, {0, 8000, 16000, 1});
    // Write does not dial by itself; it refuses unless the state is already connected. The other
    // tests connect through calls that do dial.
    EXPECT_EQ(client_->Write(pkg).error().text(), "ac.state: 0, not ok");  // not connected yet

    // The type announces a body that is not set; Invoke has to report this as an error instead of
    // reaching through the null pointer.
    qorvpp::Qorvpp bare;
    bare.CmdType = qorvpp::kCmdTypeIotpb;
    EXPECT_EQ(client_->Invoke(Context::Background(), 2000, bare).error().text(), "pkg.QorvIotpb is nil");

    // 15 is the highest version that packs, so 16 is the first value refused.
    auto tooNew = NewRequest(kCidOpen, {0});
    tooNew.QorvIotpb->Ver = 16;
    EXPECT_EQ(client_->Invoke(Context::Background(), 2000, tooNew).error().text(),
              "pkg.Pack(), iotpb: Ver 16 above 15");

    // A cancelled context ends the wait before the time-out.
    fake_.Script(Action::Silent);
    // WaitRequests(1) counts from the start of the test and so relies on the refused calls above
    // having sent nothing. Otherwise the cancel could come before this request is on its way.
    auto ctx = Context::WithCancel(Context::Background());
    std::thread cancel([&] {
        ASSERT_TRUE(fake_.WaitRequests(1, kPatience));
        ctx->Cancel();
    });
    auto silent = NewRequest(kCidOpen, {0, 8000, 16000, 1});
    // The 60 s time-out is far longer than the cancel should take, so the two ways of ending the
    // wait can be told apart by the error text.
    auto got = client_->Invoke(ctx, 60000, silent);
    cancel.join();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text(), "ctx.Done()");
    EXPECT_EQ(client_->Waiting(), 0u);
    // After a cancelled request the client must still be usable.
    EXPECT_TRUE(client_->Ping().ok());
}

// Works without the fixture, because it needs a path where nobody listens at first.
TEST(AConvertNoService, DialFailsAndEachRequestTriesAgain) {
    char tmpl[] = "/tmp/aconvert_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/absent.sock";
    auto client = AudioConvert::NewAConvert(path);
    // Two rounds show that a failed dial leaves the state at not connected and that the next
    // request dials afresh.
    for (int i = 0; i < 2; ++i) {
        auto fd = client->CreateFD("dev1", kDevToClient121, 8000, 16000, 1);
        ASSERT_FALSE(fd.ok());
        EXPECT_NE(fd.error().text().find("dial unix " + path), std::string::npos) << fd.error().text();
        EXPECT_EQ(client->State(), kStateNotConnected);
        EXPECT_EQ(client->Channels(), 0u);
    }
    {
        // The service now appears at the same path, and the client that failed twice connects
        // without being made again.
        FakeAconvert service(path, std::chrono::seconds(60));
        auto fd = client->CreateFD("dev1", kDevToClient121, 8000, 16000, 1);
        ASSERT_TRUE(fd.ok()) << fd.error().text();
        EXPECT_EQ(service.Requests().at(0).seq, 1u);  // a failed dial takes no number
    }
    client.reset();
    rmdir(tmpl);
}

TEST_F(AConvertTest, DestroyedFD) {
    auto unknown = client_->DestroyedFD("dev1", kDevToClient41);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().text(), "ac.mapfd.Get(dev1-1), sess, not find key: dev1-1");

    fake_.SetNextHandle(7);
    ASSERT_TRUE(client_->CreateFD("dev1", kDevToClient41, 8000, 8000, 1).ok());
    // The channel leaves the cache before the close request goes out.
    fake_.Script(Action::Late);
    // DestroyedFD blocks until its answer comes, so it runs on a thread of its own. With request 2
    // received and its answer held back, the test can see that the cache is already empty;
    // ReleaseLate then lets the call finish.
    std::thread closing([&] { EXPECT_TRUE(client_->DestroyedFD("dev1", kDevToClient41).ok()); });
    ASSERT_TRUE(fake_.WaitRequests(2, kPatience));
    EXPECT_EQ(client_->Channels(), 0u);
    fake_.ReleaseLate();
    closing.join();
    EXPECT_EQ(fake_.Requests()[1].cid, kCidClose);
    EXPECT_EQ(fake_.Requests()[1].ints, std::vector<int64_t>{7});
    EXPECT_NE(Logged().find("AudioConvert, DestroyedFD, did: dev1, fd: 7, key: dev1-1 OK."), std::string::npos);

    ASSERT_TRUE(client_->CreateFD("dev1", kDevToClient41, 8000, 8000, 1).ok());  // handle 8
    // The fake hands out handles in sequence, so the channel opened after 7 is 8 and the refusal
    // code is set for that one. Even when refused, the channel is gone from the cache.
    fake_.SetCloseCode(8, 5);
    auto refused = client_->DestroyedFD("dev1", kDevToClient41);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "DestroyedFD(dev1, 1), code: 5");
    EXPECT_EQ(client_->Channels(), 0u);
}

TEST_F(AConvertTest, DesctroyedDidClosesEveryChannelEvenAfterARefusal) {
    fake_.SetNextHandle(10);
    ASSERT_EQ(client_->CreateFD("dev1", kClientToDev121, 48000, 8000, 1).value(), 10);
    ASSERT_EQ(client_->CreateFD("dev1", kDevToClient41, 8000, 8000, 1).value(), 11);
    ASSERT_EQ(client_->CreateFD("dev2", kDevToClient41, 8000, 8000, 1).value(), 12);
    // Handle 11 is closed first, so the refusal comes before the close of 10 and shows that the
    // walk continues after it.
    fake_.SetCloseCode(11, 3);

    client_->DesctroyedDid("dev1");
    auto reqs = fake_.Requests();
    // Three opens and two closes. The closes follow the order of the types, 1 before 50, although
    // type 50 was opened first.
    ASSERT_EQ(reqs.size(), 5u);
    EXPECT_EQ(reqs[3].cid, kCidClose);
    EXPECT_EQ(reqs[3].ints, std::vector<int64_t>{11});  // type 1 first
    EXPECT_EQ(reqs[4].ints, std::vector<int64_t>{10});  // then type 50
    EXPECT_EQ(client_->Channels(), 1u);                 // only dev2's
    std::string log = Logged();
    EXPECT_NE(log.find("AudioConvert, estroyedFD(dev1, 1), code: 3."), std::string::npos);
    EXPECT_NE(log.find("AudioConvert, DestroyedFD, did: dev1, key: dev1-50 OK."), std::string::npos);

    // A failed request is logged and the walk goes on.
    ASSERT_TRUE(client_->CreateFD("dev3", kDevToClient121, 8000, 16000, 1).ok());
    ASSERT_TRUE(client_->CreateFD("dev3", kDevToClient21, 8000, 8000, 1).ok());
    fake_.Script(Action::NoInteger);
    client_->DesctroyedDid("dev3");
    // The five from before, two opens and two closes for dev3. The unusable answer to one close
    // keeps neither channel in the cache.
    EXPECT_EQ(fake_.Requests().size(), 9u);
    EXPECT_NE(Logged().find("AudioConvert, ac.Invoke(context.TODO(), 2000, pkg), did: dev3,"), std::string::npos);
    EXPECT_EQ(client_->Channels(), 1u);
}

TEST_F(AConvertTest, AConvertResults) {
    EXPECT_EQ(client_->AConvert("dev1", kDevToClient121, H("01")).error().text(),
              "ac.mapfd.Get(dev1-0), sess, not find key: dev1-0");
    fake_.SetNextHandle(0x21);
    ASSERT_TRUE(client_->CreateFD("dev1", kDevToClient121, 8000, 16000, 1).ok());
    ASSERT_TRUE(client_->CreateFD("dev1", kClientToDev121, 48000, 8000, 1).ok());  // 0x22

    Bytes audio = H("00 01 02 03 F0");
    auto down = client_->AConvert("dev1", kDevToClient121, audio);
    ASSERT_TRUE(down.ok()) << down.error().text();
    // The expected bytes depend on the handle as well as the audio, so using the other channel's
    // handle would show as a wrong result.
    EXPECT_EQ(down.value(), FakeAconvert::Transform(0x21, audio));
    auto up = client_->AConvert("dev1", kClientToDev121, audio);
    EXPECT_EQ(up.value(), FakeAconvert::Transform(0x22, audio));
    EXPECT_EQ(fake_.Requests().back().bytes, audio);

    // Code 0 with no audio is a success with an empty result, not an error.
    fake_.SetConvertEmpty(true);
    auto empty = client_->AConvert("dev1", kDevToClient121, audio);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().empty());

    // The empty setting is still on; now the code decides and the call fails. The message prints
    // the handle in decimal, 0x21 as 33.
    fake_.SetConvertCode(9);
    auto refused = client_->AConvert("dev1", kDevToClient121, audio);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "AConvert(dev1, 0), fd: 33, code: 9");
}

TEST_F(AConvertTest, ManyThreadsEachGetTheirOwnAnswer) {
    constexpr int kDevices = 8;
    constexpr int kThreads = 32;
    std::vector<int64_t> handles;
    for (int d = 0; d < kDevices; ++d)
        handles.push_back(client_->CreateFD("dev" + std::to_string(d), kDevToClient121, 8000, 16000, 1).value());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // With 32 threads on 8 devices, four threads share each handle; threads 3, 11, 19 and 27 all
    // use dev3, for example.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            int d = t % kDevices;
            for (int i = 0; i < 20; ++i) {
                // Thread and round make every payload different, so an answer given to the wrong
                // caller is noticed. The last two bytes equal the frame marker, which the reader
                // must not take for the start of a frame inside a payload.
                Bytes audio{static_cast<uint8_t>(t), static_cast<uint8_t>(i), 0x55, 0xAA};
                auto got = client_->AConvert("dev" + std::to_string(d), kDevToClient121, audio);
                if (!got.ok() || got.value() != FakeAconvert::Transform(handles[static_cast<size_t>(d)], audio))
                    ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    std::set<uint64_t> numbers;
    for (const auto& r : fake_.Requests()) numbers.insert(r.seq);
    // As many different numbers as requests means that none was used twice, also when threads ask
    // at the same moment.
    EXPECT_EQ(numbers.size(), fake_.Requests().size());
    EXPECT_EQ(client_->Waiting(), 0u);
}

TEST_F(AConvertTest, ReaderDropsStrayAnswersWithoutBlocking) {
    ASSERT_TRUE(client_->CreateFD("dev1", kDevToClient121, 8000, 16000, 1).ok());

    // Twice: the second copy finds no request and is dropped.
    fake_.Script(Action::Twice);
    ASSERT_TRUE(client_->AConvert("dev1", kDevToClient121, H("01")).ok());
    // An unknown number: dropped, the request runs into its time-out.
    fake_.Script(Action::UnknownNumber);
    // The open took number 1 and the conversion before this one took 2, hence 3.
    EXPECT_EQ(client_->AConvert("dev1", kDevToClient121, H("02")).error().text(), "write timeout(2000ms), seq: 3");
    // A late answer for a request already gone: dropped on arrival.
    fake_.Script(Action::Late);
    // The answer is held back past the time-out, so this call fails and the link counts as broken.
    EXPECT_FALSE(client_->AConvert("dev1", kDevToClient121, H("03")).ok());
    ASSERT_TRUE(client_->AConvert("dev1", kDevToClient121, H("04")).ok());  // redials
    fake_.ReleaseLate();
    auto next = client_->AConvert("dev1", kDevToClient121, H("05"));
    ASSERT_TRUE(next.ok());
    // The request must get the answer for 05; the released answer for 03 would give other bytes.
    EXPECT_EQ(next.value(), FakeAconvert::Transform(1, H("05")));
    EXPECT_EQ(client_->Waiting(), 0u);
}

TEST_F(AConvertTest, BrokenFramesBreakTheLinkAndTheNextRequestReconnects) {
    ASSERT_TRUE(client_->CreateFD("dev1", kDevToClient121, 8000, 16000, 1).ok());
    struct Row {
        Action action;
        const char* logged;
    } rows[] = {
        {Action::BadMarker, "ReadQorvpp(), error: fix header: [55ab], notm atch: 0x55,0xaa."},
        {Action::BadChecksum, "not match."},
        {Action::DropLink, "ReadQorvpp(), error: EOF."},
    };
    int connections = 1;
    for (const Row& row : rows) {
        fake_.Script(row.action);
        EXPECT_FALSE(client_->AConvert("dev1", kDevToClient121, H("01")).ok());
        // Polled rather than checked once, so it does not matter if the failed request returns
        // before the state and the log line are in place.
        EXPECT_TRUE(waitUntil([&] { return client_->State() == kStateBroken; }, kPatience));
        EXPECT_TRUE(waitUntil([&] { return Logged().find(row.logged) != std::string::npos; }, kPatience)) << row.logged;
        ASSERT_TRUE(client_->AConvert("dev1", kDevToClient121, H("02")).ok());
        // One new connection per row, so the count runs 2, 3, 4. A higher number would mean that
        // the client dialled more often than needed.
        EXPECT_EQ(fake_.Connections(), ++connections);
    }
}

}  // namespace
}  // namespace pellwin::aconvert
