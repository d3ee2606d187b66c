// The gRPC face of an API unit: its server interface QERpcServer, the PCall
// handler with its optional unary interceptor, and the registration of the
// unit's generated service. Every unit's binding header (<Cmd>.qegrpc.h)
// names its messages and full method here; nothing else differs.
#pragma once

#include <google/protobuf/message.h>
#include <grpcpp/grpcpp.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "baselib/common/result.h"

namespace pellwin::qerpc {

// What an interceptor is told of the server object it stands before.
class QERpcServerBase {
public:
    virtual ~QERpcServerBase() = default;
};

// The object that answers one unit's gRPC calls.
template <typename Req, typename Resp>
class QERpcServer : public QERpcServerBase {
public:
    virtual Result<Resp> PCall(grpc::ServerContext* ctx, const Req& req) = 0;
};

struct UnaryServerInfo {
    QERpcServerBase* Server = nullptr;
    std::string FullMethod;  // "/<Cmd>.QERpc/PCall"
};

// Interceptors see every unit, so requests and answers travel untyped; an
// answer that is not the unit's Resp fails the call.
using AnyAnswer = Result<std::shared_ptr<google::protobuf::Message>>;
using UnaryHandler = std::function<AnyAnswer(grpc::ServerContext*, const google::protobuf::Message&)>;
using UnaryServerInterceptor = std::function<AnyAnswer(grpc::ServerContext*, const google::protobuf::Message& req,
                                                       const UnaryServerInfo& info, const UnaryHandler& handler)>;

// One call: gRPC has decoded the request already (its own failures never get
// here); the answer goes into `out`, an error comes back unchanged.
template <typename Req, typename Resp>
Status PCallHandler(QERpcServer<Req, Resp>& srv, grpc::ServerContext* ctx, const Req& req,
                    const UnaryServerInterceptor* interceptor, const char* fullMethod, Resp& out) {
    if (!interceptor || !*interceptor) {
        auto r = srv.PCall(ctx, req);
        if (!r.ok()) return r.error();
        out.Swap(&r.value());
        return Ok();
    }
    UnaryHandler handler = [&srv](grpc::ServerContext* c, const google::protobuf::Message& m) -> AnyAnswer {
        const auto* typed = dynamic_cast<const Req*>(&m);
        if (!typed) return Error::Format("%s: the request is not %s", m.GetTypeName(), Req::descriptor()->full_name());
        auto r = srv.PCall(c, *typed);
        if (!r.ok()) return r.error();
        return std::shared_ptr<google::protobuf::Message>(std::make_shared<Resp>(std::move(r.value())));
    };
    UnaryServerInfo info{&srv, fullMethod};
    auto answer = (*interceptor)(ctx, req, info, handler);
    if (!answer.ok()) return answer.error();
    const auto* typed = dynamic_cast<const Resp*>(answer.value().get());
    if (!typed) return Error::Format("%s: the interceptor's answer is not %s", fullMethod, Resp::descriptor()->full_name());
    out.CopyFrom(*typed);
    return Ok();
}

// The generated service with PCall served by the handler above; an error
// becomes status UNKNOWN carrying its text.
template <typename GeneratedService, typename Req, typename Resp>
class PCallService final : public GeneratedService {
public:
    PCallService(QERpcServer<Req, Resp>& srv, const char* fullMethod, UnaryServerInterceptor interceptor)
        : srv_(srv), fullMethod_(fullMethod), interceptor_(std::move(interceptor)) {}

    grpc::Status PCall(grpc::ServerContext* ctx, const Req* req, Resp* resp) override {
        auto st = PCallHandler<Req, Resp>(srv_, ctx, *req, interceptor_ ? &interceptor_ : nullptr, fullMethod_, *resp);
        if (!st.ok()) return grpc::Status(grpc::StatusCode::UNKNOWN, st.error().text());
        return grpc::Status::OK;
    }

private:
    QERpcServer<Req, Resp>& srv_;
    const char* fullMethod_;
    UnaryServerInterceptor interceptor_;
};

template <typename GeneratedService, typename Req, typename Resp>
std::unique_ptr<grpc::Service> RegisterPCall(grpc::ServerBuilder& builder, QERpcServer<Req, Resp>& srv,
                                             const char* fullMethod, UnaryServerInterceptor interceptor) {
    auto service = std::make_unique<PCallService<GeneratedService, Req, Resp>>(srv, fullMethod, std::move(interceptor));
    builder.RegisterService(service.get());
    return service;
}

}  // namespace pellwin::qerpc
