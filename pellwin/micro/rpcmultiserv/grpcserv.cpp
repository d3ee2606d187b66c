#include "micro/rpcmultiserv/grpcserv.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/security/server_credentials.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "qerpc/grpclimits.h"

namespace pellwin::rpcmultiserv {

namespace {

Result<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error::Format("open %s: %s", path, std::string(std::strerror(errno)));
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Result<std::unique_ptr<grpc::Server>> build(const std::string& addr,
                                            const std::shared_ptr<grpc::ServerCredentials>& creds,
                                            const GrpcRegistrar& reg) {
    grpc::ServerBuilder builder;
    int bound = 0;
    // An address another program holds is a failure here, not a shared port.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.AddListeningPort(addr, creds, &bound);
    qerpc::SetMessageLimits(builder);
    if (reg) reg(builder);
    auto server = builder.BuildAndStart();
    // A failed bind leaves the port at 0; whatever was built is dropped, so
    // nothing stays listening.
    if (!server || bound == 0) {
        if (server) server->Shutdown();
        return Error::Format("net.Listen, %s", Sprintf("listen tcp %s: bind failed", addr));
    }
    return server;
}

}  // namespace

Result<std::unique_ptr<grpc::Server>> GrpcServ(const std::string& addr, const GrpcRegistrar& reg) {
    return build(addr, grpc::InsecureServerCredentials(), reg);
}

Result<std::unique_ptr<grpc::Server>> GrpcTLSServ(const std::string& addr, const std::string& certFile,
                                                  const std::string& keyFile, const GrpcRegistrar& reg) {
    auto cert = readFile(certFile);
    if (!cert) return cert.error();
    auto key = readFile(keyFile);
    if (!key) return key.error();
    grpc::SslServerCredentialsOptions opts;
    opts.pem_key_cert_pairs.push_back({key.value(), cert.value()});
    return build(addr, grpc::SslServerCredentials(opts), reg);
}

}  // namespace pellwin::rpcmultiserv
