#include "controller/httpc/cloudfiledown.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "baselib/common/format.h"
#include "common/global/global.h"
#include "controller/cloudpaths.h"
#include "httpserver/envelope.h"
#include "httpserver/fileserve.h"
#include "lowutil/boundedtext.h"

namespace pellwin::controller::httpc {

namespace {

constexpr uint64_t kCodeParam = 102;
constexpr uint64_t kCodeNoSession = 120;

bool keptInName(unsigned char c) {
    return std::isalnum(c) || std::strchr("-_.~$&+:=@", c) != nullptr;
}

std::string escapeSegment(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (c != 0 && keptInName(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

std::string lastElement(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ParseIsWeb(std::string_view text) {
    for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"})
        if (text == yes) return true;
    return false;
}

std::string WithoutMp4(std::string did) {
    // One pass, as a replace-all does: what two removals join stays.
    std::string out;
    size_t from = 0;
    for (size_t at; (at = did.find(".mp4", from)) != std::string::npos; from = at + 4) out.append(did, from, at - from);
    out.append(did, from, std::string::npos);
    return out;
}

std::string AttachmentDisposition(const std::string& name) {
    const std::string escaped = escapeSegment(name);
    if (escaped == name) return "filename=" + name;
    return "filename=" + name + "; filename*=utf-8''" + escaped;
}

void HandleCloudFileDownController::DownloadMp4(const std::string& path, const std::vector<std::string>& names) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        c->Logger()->Errorf(" err: %v", Sprintf("stat %s: %s", path, std::strerror(errno)));
        return httpserver::ServeFile(*Ctx, path);
    }
    const std::string name = !names.empty() && !names[0].empty() ? names[0] : lastElement(path);
    auto& r = Ctx->Resp;
    r.SetHeader("Content-Disposition", "attachment; " + AttachmentDisposition(name));
    r.SetHeader("Content-Description", "File Transfer");
    r.SetHeader("Content-Type", "video/mp4");
    r.SetHeader("Content-Transfer-Encoding", "binary");
    r.SetHeader("Expires", "0");
    r.SetHeader("Cache-Control", "must-revalidate");
    r.SetHeader("Pragma", "public");
    httpserver::ServeFile(*Ctx, path);
}

void HandleCloudFileDownController::Get() {
    qorvtx::HTTPRequest from;
    from.remoteAddr = Ctx->Req.RemoteAddr;
    from.reqIdHeader = Ctx->Req.Header("req_id");
    c = qorvtx::Context::Background()->FromHTTP(from);
    auto log = c->Logger();
    uint64_t code = 0;
    std::optional<Error> err;
    [&] {
        const std::string fileID = Ctx->Req.Query("file_id");
        const std::string did = WithoutMp4(Ctx->Req.Query("did"));
        const std::string sessionID = Ctx->Req.Query("session_id");
        const bool isWeb = ParseIsWeb(Ctx->Req.Query("is_web"));
        log->Debugf("sessionId: %s, did: %s, fileId: %s, isWeb: %v", lowutil::LogValue(sessionID),
                    lowutil::LogValue(did), lowutil::LogValue(fileID), isWeb);
        // The ids name a folder and a file: the conversion's own check,
        // before any path is made of them.
        if (!CheckedCloudSaveFileName2(did, fileID).ok()) {
            code = kCodeParam;
            err = Error("参数错误");
            return;
        }
        if (!global::SessionCache.Get(sessionID).ok()) {
            code = kCodeNoSession;
            err = Error::Format("SessionId: %s, 不存在", lowutil::IdEcho(sessionID));
            log->Errorf(" err: %v", *err);
            return;
        }
        const std::string path = FindCloudSaveFileName(did, fileID, std::time(nullptr));
        if (isWeb) {
            log->Debugf("开始网页视频播放，fileURL: %+v", path);
            Ctx->Resp.SetHeader("Content-Type", "video/mp4");
            httpserver::ServeFile(*Ctx, path);
        } else {
            log->Debugf("开始微信视频播放，fileURL: %+v", path);
            DownloadMp4(path, {lastElement(path)});
        }
    }();
    if (!err) {
        log->Debugf("视频播放完成");
        return;
    }
    log->Errorf("code: %d, err: %v", code, *err);
    auto& r = Ctx->Resp;
    r.Status = 200;
    r.SetHeader("Content-Type", httpserver::kEnvelopeContentType);
    r.Body.clear();
    r.Write(httpserver::FailureEnvelope(code, err->text(), Ctx->Conf.RunMode == "prod"));
}

}  // namespace pellwin::controller::httpc
