// ctest-labels: tsan
// The data-point codec commands: a stream arriving in pieces decoded with
// the bytes kept on the session, a refused piece that leaves them as they
// were, and one command encoded to a frame and read back.
#include <gtest/gtest.h>

#include <thread>

#include "ConnQorvppDecode.pb.h"
#include "ConnQorvppEncode.pb.h"
#include "baselib/common/io.h"
#include "logic/lconnqorvppdecode.h"
#include "logic/lconnqorvppencode.h"
#include "logic_rig.h"

namespace pellwin::logic::testing {
namespace {

::common::QeiotCmd command(int32_t cid, const std::string& text = "on") {
    ::common::QeiotCmd c;
    c.set_seq(7);
    auto* b = c.add_cmds();
    b->set_cid(cid);
    b->add_pint(-3);
    b->add_pstr(text);
    return c;
}

// A frame made by the converter itself, independent of the command under test.
Bytes frameOf(int32_t cmdType, const ::common::QeiotCmd& cmd) {
    uauser::Uqorvpp u;
    u.CmdType = cmdType;
    if (cmdType == 4)
        u.QeiotCmd = std::make_shared<::common::QeiotCmd>(cmd);
    else
        u.Payload = "raw";
    auto b = uauser::UserQorvpp().GoEncode(u);
    EXPECT_TRUE(b.ok());
    return b.ok() ? b.value() : Bytes{};
}

struct Decoder {
    global::SessionInfoPtr session;
    qorvtx::ContextPtr ctx;

    explicit Decoder(const std::string& id) {
        session = testsupport::AddSession("user-pp", id);
        ctx = RequestContext(session);
    }
    ~Decoder() { global::SessionCache.Remove(session->SessionID); }

    // The reply's commands, the code and the error text.
    std::tuple<std::vector<::common::QeiotCmd>, uint64_t, std::string> decode(const Bytes& in, bool clear = false) {
        ConnQorvppDecode::Req req;
        req.set_session_id(session->SessionID);
        req.set_input_bytes(std::string(in.begin(), in.end()));
        req.set_clear_buffer(clear);
        auto [reply, code, err] = LConnQorvppDecode(ctx, nullptr, nullptr, req);
        EXPECT_NE(reply, nullptr);
        std::vector<::common::QeiotCmd> cmds;
        if (reply) cmds.assign(reply->iot_cmds().begin(), reply->iot_cmds().end());
        return {cmds, code, err ? err->text() : ""};
    }
    Bytes kept() const { return session->Qorvpp() ? session->Qorvpp()->Kept() : Bytes{}; }
};

std::string text(const ::common::QeiotCmd& c) { return c.ShortDebugString(); }

TEST(LogicQorvppDecode, StreamPiecesGiveOneEntryPerFinishedFrame) {
    const Bytes a = frameOf(4, command(1201));
    const Bytes b = frameOf(4, command(1202, "off"));
    const Bytes other = frameOf(1, {});
    const size_t half = a.size() / 2;
    const Bytes aHead(a.begin(), a.begin() + static_cast<long>(half));
    const Bytes aTail(a.begin() + static_cast<long>(half), a.end());
    Bytes both = a;
    Append(both, b);
    Bytes mixed = other;
    Append(mixed, a);

    struct Step {
        Bytes in;
        bool clear;
        std::vector<std::string> want;
        uint64_t code = kCodeOK;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"one frame", {{a, false, {text(command(1201))}}}},
        {"a split frame", {{aHead, false, {}}, {aTail, false, {text(command(1201))}}}},
        {"two frames in stream order", {{both, false, {text(command(1201)), text(command(1202, "off"))}}}},
        // The tail alone starts with no frame marker: refused, and the
        // first half is gone with it, so a whole frame reads cleanly after.
        {"clear_buffer drops the first half",
         {{aHead, false, {}}, {aTail, true, {}, kCodeBadJson}, {a, false, {text(command(1201))}}}},
        {"a frame of another type gives an empty entry", {{mixed, false, {"", text(command(1201))}}}},
    };
    for (const auto& c : cases) {
        Decoder d(std::string("sess-pp-") + c.name);
        for (const auto& s : c.steps) {
            auto [cmds, code, err] = d.decode(s.in, s.clear);
            EXPECT_EQ(code, s.code) << c.name << ": " << err;
            std::vector<std::string> got;
            for (const auto& cmd : cmds) got.push_back(text(cmd));
            EXPECT_EQ(got, s.want) << c.name;
        }
        EXPECT_TRUE(d.kept().empty()) << c.name;
    }
}

TEST(LogicQorvppDecode, ABadPieceIsRefusedAndTheKeptBytesStay) {
    Decoder d("sess-pp-bad");
    const Bytes a = frameOf(4, command(1201));
    const Bytes head(a.begin(), a.begin() + 3);
    ASSERT_EQ(std::get<1>(d.decode(head)), kCodeOK);
    const Bytes before = d.kept();
    ASSERT_EQ(before, head);

    auto [cmds, code, err] = d.decode(Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    EXPECT_EQ(code, kCodeBadJson);
    EXPECT_EQ(err.rfind("t.GoInputByte(req.InputBytes, 0), ", 0), 0u) << err;
    EXPECT_TRUE(cmds.empty());
    EXPECT_EQ(d.kept(), before);

    // The stream goes on from what was kept.
    auto [rest, restCode, restErr] = d.decode(Bytes(a.begin() + 3, a.end()));
    EXPECT_EQ(restCode, kCodeOK) << restErr;
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(text(rest[0]), text(command(1201)));
}

TEST(LogicQorvppDecode, HeldBytesWithoutAHeaderStartTheStreamAgain) {
    const Bytes a = frameOf(4, command(1201));
    for (const Bytes& held : {Bytes{0x01, 0x02, 0x03}, Bytes{0x55}}) {
        Decoder d("sess-pp-lost");
        ASSERT_EQ(std::get<1>(d.decode(held)), kCodeOK) << "too few bytes to judge: held";
        auto [cmds, code, err] = d.decode(a);
        EXPECT_EQ(code, kCodeBadJson);
        EXPECT_EQ(err.rfind("t.GoInputByte(req.InputBytes, 0), qorvpp.QorvppSplit(b), fix header: ", 0), 0u) << err;
        EXPECT_TRUE(d.kept().empty()) << "a fresh decoder";
        auto [again, againCode, againErr] = d.decode(a);
        EXPECT_EQ(againCode, kCodeOK) << againErr;
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(text(again[0]), text(command(1201)));
    }
}

TEST(LogicQorvppDecode, DecodesOfOneSessionAtOnceKeepEveryFrame) {
    Decoder d("sess-pp-many");
    const Bytes a = frameOf(4, command(1201));
    std::atomic<size_t> got{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] {
            for (int k = 0; k < 20; ++k) got += std::get<0>(d.decode(a)).size();
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(got.load(), 160u);
    EXPECT_TRUE(d.kept().empty());
}

TEST(LogicQorvppEncode, AFrameOfTypeFourThatDecodesBack) {
    Decoder d("sess-pp-enc");
    ConnQorvppEncode::Req req;
    *req.mutable_iot_cmds() = command(1301, "lamp");
    auto [reply, code, err] = LConnQorvppEncode(d.ctx, nullptr, nullptr, req);
    ASSERT_EQ(code, kCodeOK);
    ASSERT_NE(reply, nullptr);
    const std::string& out = reply->output_bytes();
    ASSERT_GE(out.size(), 7u);
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 0x55);
    EXPECT_EQ(static_cast<uint8_t>(out[1]), 0xAA);
    EXPECT_EQ(d.session->Qorvpp(), nullptr) << "the session's decoder is not touched";

    auto [cmds, dcode, derr] = d.decode(Bytes(out.begin(), out.end()));
    EXPECT_EQ(dcode, kCodeOK) << derr;
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(text(cmds[0]), text(command(1301, "lamp")));
}

TEST(LogicQorvppEncode, ACommandTooLargeForAFrameIsRefused) {
    Decoder d("sess-pp-big");
    ConnQorvppEncode::Req req;
    *req.mutable_iot_cmds() = command(1301, std::string(70000, 'x'));
    auto [reply, code, err] = LConnQorvppEncode(d.ctx, nullptr, nullptr, req);
    EXPECT_EQ(code, kCodeEncode);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->text().rfind("qorvpp.GoEncode(lreq), ", 0), 0u) << err->text();
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->output_bytes().empty());
}

}  // namespace
}  // namespace pellwin::logic::testing
