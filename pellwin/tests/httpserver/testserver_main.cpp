// A small agent front end for the client's agreement test: the framework
// with its filters and one command route answering through the envelope
// writer. The token comes from PELLWIN_API_TOKEN; the bound port is written
// to the file named by the first argument; SIGTERM or SIGINT ends it.
#include <rapidjson/document.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "httpserver/envelope.h"
#include "httpserver/filters.h"
#include "httpserver/server.h"
#include "micro/rpcmultiserv/confhttp.h"

namespace {

using namespace pellwin::httpserver;

class DestroyedSession : public Controller {
public:
    void Get() override { Ctx->Resp.Write("不支持的访问方式，请使用POST进行相关访问."); }
    void Post() override {
        rapidjson::Document d;
        d.Parse(Ctx->Req.Body.data(), Ctx->Req.Body.size());
        Ctx->Resp.SetHeader("Content-Type", kEnvelopeContentType);
        if (d.HasParseError() || !d.IsObject()) {
            Ctx->Resp.Write(FailureEnvelope(32, "json: invalid request body", true));
            return;
        }
        const auto it = d.FindMember("session_id");
        const std::string id = it != d.MemberEnd() && it->value.IsString() ? it->value.GetString() : "";
        if (id.empty()) {
            Ctx->Resp.Write(FailureEnvelope(104, "SessionId 不能为空", true));
            return;
        }
        Ctx->Resp.Write(FailureEnvelope(120, "SessionId: " + id + ", 不存在", true));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <port file>\n", argv[0]);
        return 2;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    Settings s;
    s.HTTPPort = 0;
    s.CopyRequestBody = true;
    Server server(s);
    const char* token = std::getenv("PELLWIN_API_TOKEN");
    server.InsertFilter(OriginRule("http://origin", {}, true));
    server.InsertFilter(TokenCheck(token ? token : "", true));
    server.InsertFilter(Cors({}));
    server.SetErrorHandler(404, pellwin::rpcmultiserv::pageNotFound);
    server.Routes().Add("/v3/useragent/destroyedsession", Make<DestroyedSession>());
    auto st = server.Start();
    if (!st) {
        std::fprintf(stderr, "%s\n", st.error().text().c_str());
        return 1;
    }
    const std::string path = argv[1];
    {
        std::ofstream out(path + ".part");
        out << server.HTTPPort() << "\n";
    }
    std::rename((path + ".part").c_str(), path.c_str());
    int sig = 0;
    sigwait(&set, &sig);
    server.Stop();
    return 0;
}
