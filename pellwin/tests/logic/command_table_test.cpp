// Every device command over a real LAN connection to the camera mode of
// the qerpc peer: what the camera received, what the reply holds, and the
// result codes and texts of a refusing, a silent, a closed and a never
// dialled camera.
#include <gtest/gtest.h>

#include "baselib/common/format.h"
#include "command_rows.h"

namespace pellwin::logic::testing {
namespace {

// Runs the rows of CommandRows() against a camera that answers, refuses, stays silent, is closed
// or never dialled, or has no connection at all. Each case builds its own LogicCamera, calls
// row.run with the context and a did, and compares the Outcome's code, error and reply with the
// row. A failure is expected to carry the row's failCode and a text made of FailLead plus the
// call's own part; with no connection at all, code and text are the same for all rows.
TEST(LogicCommands, EachSendsItsCommandAndFillsTheReply) {
    LogicCamera c("cam-rows");
    for (const auto& row : CommandRows()) {
        SCOPED_TRACE(Sprintf("%s (%d)", row.name, row.camId));
        c.cam.Answer(row.camId, row.answer);
        // Taken before the run, so that a command id already used by an earlier row does not upset
        // the check below, which wants exactly one request more.
        const size_t before = c.cam.RequestCount(row.camId);
        Outcome out = row.run(c.ctx, c.did);
        EXPECT_EQ(out.code, 0u) << out.error.value_or("");
        EXPECT_EQ(out.reply, row.reply);
        auto seen = c.cam.Requests(row.camId);
        // Has to stop the test on a mismatch, since back() on an empty list is undefined.
        ASSERT_EQ(seen.size(), before + 1);
        if (row.sent) EXPECT_EQ(seen.back().json, row.sent) << seen.back().jsonError;
    }
}

TEST(LogicCommands, ARefusingCameraFailsTheCommandWithItsCode) {
    LogicCamera c("cam-rows");
    for (const auto& row : CommandRows()) {
        SCOPED_TRACE(Sprintf("%s (%d)", row.name, row.camId));
        c.cam.Answer(row.camId, row.answer, 5);
        Outcome out = row.run(c.ctx, c.did);
        // The camera's own 5 shows only in the text; the code is the row's.
        EXPECT_EQ(out.code, row.failCode);
        EXPECT_EQ(out.error.value_or(""), FailLead(row, c.did) + Sprintf("%s, Code: 5", row.name));
        EXPECT_EQ(out.reply, "") << "the reply of a failure is empty";
    }
}

TEST(LogicCommands, ASilentCameraFailsTheCallAndKeepsTheConnection) {
    LogicCamera c("cam-rows");
    // The former timeout is kept because the follow-up command at the end runs under it again.
    const int64_t usual = c.SetTimeout(150);
    for (const auto& row : CommandRows()) {
        SCOPED_TRACE(Sprintf("%s (%d)", row.name, row.camId));
        qerpc_peer::Reply silent;
        silent.silent = true;
        c.cam.cam().Script(row.camId, silent);
        Outcome out = row.run(c.ctx, c.did);
        EXPECT_EQ(out.code, row.failCode);
        const std::string lead = FailLead(row, c.did) + Sprintf("%s.QECall(), ", row.name);
        // rfind from position 0 is a prefix test: what the call adds after its own name is left
        // open.
        EXPECT_EQ(out.error.value_or("").rfind(lead, 0), 0u) << out.error.value_or("");
        EXPECT_EQ(out.reply, "");
    }
    // Nothing closed or marked the connection: the next command goes through.
    EXPECT_TRUE(c.cam.link->Usable().ok());
    c.SetTimeout(usual);
    // Replaces the silent script of 2662. The follow-up relies on the table's first row being this
    // command, so moving that row breaks the case.
    c.cam.Answer(2662, R"({"motion":9})");
    Outcome again = CommandRows().front().run(c.ctx, c.did);
    EXPECT_EQ(again.code, 0u) << again.error.value_or("");
    EXPECT_EQ(again.reply, "motion: 9");
}

TEST(LogicCommands, ClosedAndNeverDialledConnectionsSendNothing) {
    LogicCamera c("cam-rows");
    ASSERT_TRUE(c.cam.link->Close().ok());
    auto idle = testsupport::AddConn(c.session, "cam-idle");
    for (const auto& row : CommandRows()) {
        SCOPED_TRACE(Sprintf("%s (%d)", row.name, row.camId));
        Outcome closed = row.run(c.ctx, c.did);
        EXPECT_EQ(closed.code, row.failCode);
        const std::string lead = FailLead(row, c.did);
        if (lead.empty() && row.failCode == 49) {
            // A camera-client row: sent straight on the transport, which
            // gives its own reason.
            const std::string call = Sprintf("%s.QECall(), ", row.name);
            EXPECT_EQ(closed.error.value_or("").rfind(call, 0), 0u) << closed.error.value_or("");
            EXPECT_GT(closed.error.value_or("").size(), call.size());
        } else {
            EXPECT_EQ(closed.error.value_or(""), lead + "当前连接已经断开");
        }
        Outcome nil = row.run(c.ctx, "cam-idle");
        EXPECT_EQ(nil.code, row.failCode);
        EXPECT_EQ(nil.error.value_or(""), FailLead(row, "cam-idle") + "conn is nil");
    }
    // Only these two ids are let through; a row's command among the frames fails the case.
    for (const auto& f : c.cam.cam().Frames())
        if (f.frame.rpcType == packets::kRPCRequest)
            EXPECT_TRUE(f.frame.cmdId == 2650 || f.frame.cmdId == 107) << "sent after the close: " << f.frame.cmdId;
    (void)idle->Conn->Close();
    global::ConnectionCache.Remove(global::ConnKey("user-1", "cam-idle"));
}

TEST(LogicCommands, WithoutAConnectionNothingIsSent) {
    LogicCamera c("cam-rows");
    // Leaves out 107, so such a request arriving between the two counts does not change the
    // result.
    auto requests = [&] {
        size_t n = 0;
        for (const auto& f : c.cam.cam().Frames())
            if (f.frame.rpcType == packets::kRPCRequest && f.frame.cmdId != 107) ++n;
        return n;
    };
    const size_t before = requests();
    for (const auto& row : CommandRows()) {
        SCOPED_TRACE(Sprintf("%s (%d)", row.name, row.camId));
        Outcome out = row.run(c.ctx, "cam-nowhere");
        EXPECT_EQ(out.code, 15100u);
        EXPECT_EQ(out.error.value_or(""), "did: cam-nowhere, 没有发现连接");
        EXPECT_EQ(out.reply, "");
    }
    EXPECT_EQ(requests(), before);
}

}  // namespace
}  // namespace pellwin::logic::testing
