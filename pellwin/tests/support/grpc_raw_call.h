// One unary gRPC call with the request's bytes as they stand, for tests
// that send what a generated stub never would.
#pragma once

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pellwin::useragent {

// `headers`, when given, receives the server's initial metadata.
inline grpc::Status RawCall(const std::shared_ptr<grpc::Channel>& channel, const std::string& method,
                            const std::string& bytes, std::string& answer,
                            std::multimap<std::string, std::string>* headers = nullptr) {
    grpc::GenericStub stub(channel);
    grpc::ClientContext ctx;
    grpc::Slice slice(bytes);
    grpc::ByteBuffer req(&slice, 1), resp;
    std::promise<grpc::Status> done;
    stub.UnaryCall(&ctx, method, grpc::StubOptions(), &req, &resp, [&](grpc::Status st) { done.set_value(st); });
    auto st = done.get_future().get();
    if (headers) {
        headers->clear();
        for (const auto& [k, v] : ctx.GetServerInitialMetadata())
            headers->emplace(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
    }
    answer.clear();
    std::vector<grpc::Slice> slices;
    if (st.ok() && resp.Dump(&slices).ok())
        for (auto& s : slices) answer.append(reinterpret_cast<const char*>(s.begin()), s.size());
    return st;
}

}  // namespace pellwin::useragent
