#include "controller/httpc/mjpeg.h"

#include <chrono>
#include <optional>

#include "baselib/common/clock.h"
#include "baselib/common/format.h"
#include "common/global/flvcheck.h"
#include "controller/httpc/mjpegquery.h"
#include "controller/httpc/mjpegstill.h"
#include "httpserver/envelope.h"
#include "httpserver/fileserve.h"
#include "httpserver/multipart.h"
#include "logs/qelog.h"
#include "qorvrtsp/qorvlivesrv/group.h"
#include "qorvrtsp/qorvlivesrv/mjpeg.h"
#include "qorvrtsp/qorvlivesrv/session.h"

namespace pellwin::controller::httpc {

namespace {

using namespace std::chrono_literals;
using qorvlivesrv::Picture;

constexpr uint64_t kCodeParam = 102;
constexpr uint64_t kCodeStillFailed = 99;
constexpr char kParamText[] = "参数错误";
// How often a wait for the next picture looks whether the viewer left.
constexpr auto kPeerCheck = 200ms;

bool isJpeg(const Picture& p) { return p.size >= 3 && p.data[0] == 0xFF && p.data[1] == 0xD8 && p.data[2] == 0xFF; }

// The failure envelope, written once the request ends with an error.
struct Failure {
    uint64_t code = 0;
    std::optional<Error> err;
    void set(uint64_t c, Error e) {
        code = c;
        err = std::move(e);
    }
};

void writeFailure(httpserver::HttpContext& http, const Failure& f, int status) {
    http.Resp.Status = status;
    http.Resp.SetHeader("Content-Type", httpserver::kEnvelopeContentType);
    http.Resp.Body.clear();
    http.Resp.Write(httpserver::FailureEnvelope(f.code, f.err->text(), http.Conf.RunMode == "prod"));
}

// UnSub on every way out of the request once subscribed.
struct Subscription {
    qorvlivesrv::MjpegMgrPtr mgr;
    qorvlivesrv::MjpegSubPtr sub;
    ~Subscription() { mgr->UnSub(sub); }
};

// One picture: the first that arrives, written whatever its bytes, and
// answered from the descriptor that wrote it.
void servePicture(httpserver::HttpContext& http, const std::string& did, qorvlivesrv::MjpegSubInfo& sub) {
    auto log = logs::DefaultLog();
    Picture p;
    for (;;) {
        const auto st = sub.Frame().RecvFor(kPeerCheck, p);
        if (st == RecvStatus::Ok) break;
        if (st == RecvStatus::Closed) {
            log->Errorf("sub.Frame, did: %s, is not ok.", did);
            http.Resp.Status = 404;
            return;
        }
    }
    auto written = WriteStill(did, p.data, p.size);
    if (!written.ok()) {
        log->Errorf("util.CreateFile(%s, frame), frame.Len: %d, %s.", StillFolderPath() + "/" + did + ".jpg", p.size,
                    written.error().text());
        Failure f;
        f.set(kCodeStillFailed, written.error());
        writeFailure(http, f, 404);
        return;
    }
    httpserver::ServeFileFd(http, written.value().get(), did + ".jpg");
}

void serveStream(httpserver::HttpContext& http, const std::string& did, qorvlivesrv::MjpegSubInfo& sub,
                 Failure& failure) {
    const std::string boundary = httpserver::MultipartWriter::RandomBoundary();
    if (boundary.empty()) return failure.set(kCodeStillFailed, Error("RAND_bytes failed"));
    http.Resp.Headers.emplace_back("Content-Type", "multipart/x-mixed-replace;boundary=" + boundary);
    http.Resp.SetHeader("Cache-Control", "no-cache");
    http.Resp.SetHeader("Connection", "keep-alive");
    http.Resp.SetHeader("Keep-Alive", "timeout=15");
    if (http.Resp.Status == 0) http.Resp.Status = 200;
    auto stream = http.StartStream();
    if (!stream.ok()) return;
    auto log = logs::DefaultLog();
    log->Debugf("did: %s , start play mjpeg", did);
    {
        httpserver::MultipartWriter parts(*stream.value(), boundary);
        const httpserver::HeaderList jpegHead{{"Content-Type", "image/jpeg"}};
        Picture p;
        for (;;) {
            const auto st = sub.Frame().RecvFor(kPeerCheck, p);
            if (st == RecvStatus::Closed) break;
            if (st == RecvStatus::Timeout) {
                if (stream.value()->PeerGone()) break;
                continue;
            }
            if (!isJpeg(p)) continue;
            // A failed write leaves the stream unusable: the viewer is gone
            // or stopped reading past the write time-out.
            if (!parts.WritePart(jpegHead, {reinterpret_cast<const char*>(p.data), p.size}).ok()) break;
        }
    }
    log->Debugf("did: %s , end play mjpeg", did);
}

}  // namespace

void HandleMjpegController::Get() {
    auto log = logs::DefaultLog();
    Failure failure;
    const MjpegQuery q = ReadMjpegQuery(Ctx->Req);
    [&] {
        auto group = global::LiveSessions();
        if (q.did.empty() || !group) {
            failure.set(kCodeParam, Error(kParamText));
            log->Errorf("mjpeg did: %s flvsrv: %v", q.did, !group);
            return;
        }
        if (auto refused = CheckMjpegLink(Ctx->Req, q, common::GetTimeSec())) {
            failure.set(refused->code, std::move(refused->err));
            return;
        }
        auto [live, found] = group->GetSession(q.did);
        if (!found || !live || !live->HasMjpeg()) {
            const Error closed("session is close");
            failure.set(kCodeParam, closed);
            log->Errorf("mjpeg did: %s , err: %v", q.did, closed.text());
            return;
        }
        Subscription s{live->Mjpeg(), nullptr};
        s.sub = s.mgr->Sub();
        if (q.screen > 0) servePicture(*Ctx, q.did, *s.sub);
        else serveStream(*Ctx, q.did, *s.sub, failure);
    }();
    if (failure.err && !Ctx->TakenOver()) writeFailure(*Ctx, failure, 200);
}

}  // namespace pellwin::controller::httpc
