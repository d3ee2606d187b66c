// A command that exists only in tests, on the test module's records
// qerpctest.Req and Resp (whose "user_pass" and "password" fields are
// secrets to the logger). It runs through the same HTTP pattern as every
// API command, with no pre-check, and answers what the test scripted: a
// response, a code and an error, or a throw.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "baselib/common/error.h"
#include "controller/commandtable.h"
#include "controller/logicwiring.h"
#include "httpserver/controller.h"
#include "proto/echo.pb.h"

namespace pellwin::testsupport {

inline constexpr char kTestCommandName[] = "TestCmd";
inline constexpr char kTestCommandRoute[] = "/v3/useragent/testcmd";

struct TestCommandScript {
    // None: the request's text and n come back.
    std::optional<qerpctest::Resp> resp;
    uint64_t code = 0;
    std::optional<Error> err;
    bool throws = false;
    // Runs first on every call (a gate for tests of parallel calls).
    std::function<void(const qerpctest::Req&)> onCall;
};

// What every later call answers, until scripted again.
void ScriptTestCommand(TestCommandScript s);
// Calls since the last script.
int TestCommandCalls();

struct TestCmd {
    using Req = qerpctest::Req;
    using Resp = qerpctest::Resp;
    static const controller::CommandRow& Row();
    static controller::LogicFn<Req, Resp> Logic();
};

// The route's controller, made by the HTTP pattern's template.
httpserver::ControllerFactory TestCommandController();

}  // namespace pellwin::testsupport
