// The controller of one API command's route. `Cmd` names the command's
// types and where its row and logic come from:
//   using Req = …; using Resp = …;
//   static const CommandRow& Row();
//   static LogicFn<Req, Resp> Logic();   // empty: not in this build
// Everything the pattern does lives in postpattern.cpp; this only types it.
#pragma once

#include <memory>

#include "controller/httpc/postpattern.h"
#include "controller/logicwiring.h"
#include "httpserver/controller.h"

namespace pellwin::controller::httpc {

template <class Cmd>
class CommandController : public httpserver::Controller {
public:
    using Req = typename Cmd::Req;
    using Resp = typename Cmd::Resp;

    void Get() override { ServeGet(*Ctx); }
    void Post() override { ServePost(*Ctx, Endpoint()); }

    static const CommandEndpoint& Endpoint() {
        static const CommandEndpoint endpoint =
            MakeEndpoint(Cmd::Row(), &newRequest, &newResponse, Cmd::Logic() ? &operate : nullptr);
        return endpoint;
    }

private:
    static std::shared_ptr<Message> newRequest() { return std::make_shared<Req>(); }
    static std::shared_ptr<Message> newResponse() { return std::make_shared<Resp>(); }

    static Outcome operate(const qorvtx::ContextPtr& ctx, const Message& req) {
        auto [resp, code, err] = Cmd::Logic()(ctx, nullptr, nullptr, static_cast<const Req&>(req));
        return Outcome{std::move(resp), code, std::move(err)};
    }
};

}  // namespace pellwin::controller::httpc
