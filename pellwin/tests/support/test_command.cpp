/*
 * Answers a test-only command from one process-wide script. ScriptTestCommand replaces the script
 * and restarts the call count; each call then copies the script, counts itself and plays the copy.
 * One mutex guards both script and count.
 */
#include "support/test_command.h"

#include <mutex>
#include <stdexcept>

#include "controller/httpc/commandcontroller.h"

namespace pellwin::testsupport {

namespace {

std::mutex scriptMu;
TestCommandScript& script() {
    static TestCommandScript s;
    return s;
}
int calls = 0;

constexpr controller::CommandRow kRow{0, kTestCommandName, controller::ReqKind::Std, controller::DtorKind::UseMs,
                                      controller::PreKind::None, controller::PostKind::Empty};

}  // namespace

void ScriptTestCommand(TestCommandScript s) {
    std::lock_guard<std::mutex> lk(scriptMu);
    script() = std::move(s);
    calls = 0;
}

int TestCommandCalls() {
    std::lock_guard<std::mutex> lk(scriptMu);
    return calls;
}

const controller::CommandRow& TestCmd::Row() { return kRow; }

controller::LogicFn<TestCmd::Req, TestCmd::Resp> TestCmd::Logic() {
    return [](const qorvtx::ContextPtr&, const qerpc::RPCConnPtr&, const qerpc::CmdPacketPtr&,
              const qerpctest::Req& req) -> model::LogicResult<qerpctest::Resp> {
        // The copy lets onCall run with the mutex free, so a gate that blocks there holds up
        // neither parallel calls nor TestCommandCalls. Scripting anew leaves a call already past
        // this point on its old answer.
        TestCommandScript now;
        {
            std::lock_guard<std::mutex> lk(scriptMu);
            now = script();
            ++calls;
        }
        // The hook comes before the throw, so a throwing script still runs it.
        if (now.onCall) now.onCall(req);
        if (now.throws) throw std::runtime_error("the test command was told to throw");
        auto resp = std::make_shared<qerpctest::Resp>();
        if (now.resp) {
            *resp = *now.resp;
        } else {
            resp->set_text(req.text());
            resp->set_n(req.n());
        }
        return {resp, now.code, now.err};
    };
}

httpserver::ControllerFactory TestCommandController() {
    return httpserver::Make<controller::httpc::CommandController<TestCmd>>();
}

}  // namespace pellwin::testsupport
