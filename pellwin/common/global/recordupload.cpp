// The upload side of RecordCtx: the clip's header, the two objects and the
// event that tells the cloud of them.
#include <algorithm>

#include "IotEventPut.pb.h"
#include "baselib/common/clock.h"
#include "baselib/common/format.h"
#include "common/global/conf.h"
#include "common/global/recordctx.h"
#include "httpclient/httpclient.h"
#include "logs/qelog.h"
#include "micro/common/clouds/oss/alioss/init.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "qorvmd/iotcmd.h"
#include "util/util.h"

namespace pellwin::global {
namespace {

constexpr uint8_t kHeaderVersion = 3;
constexpr uint8_t kEncTypeRecord = 3;  // AES with the recording key
constexpr uint8_t kFpsMax = 63;        // six bits in the header
constexpr int32_t kEventCid = 66;
constexpr std::chrono::milliseconds kEventTimeout{8000};
constexpr size_t kEventAnswerLimit = 64u << 10;

std::string ymdOf(std::time_t t) {
    const common::Ymd d = common::Ts2Ymd(int64_t(t));
    return Sprintf("%04d%02d%02d", d.year, d.month, d.day);
}

Status putObject(const std::string& bucket, const std::string& key, const Bytes& body) {
    auto up = micro::clouds::alioss::Uploader();
    if (!up) return Error("no upload client");
    BytesReader r(body);
    return up->Put(bucket, key, r);
}

}  // namespace

uint8_t AudioRateCode(int32_t rate) {
    switch (rate) {
        case 8000: return 1;
        case 11025: return 2;
        case 16000: return 6;
        case 22050: return 3;
        case 32000: return 4;
        case 44100: return 5;
        default: return 0;
    }
}

qorvcloud::Header RecordHeader(int64_t startms, const uauser::VideoInfo& vi, const uauser::AudioInfo& ai,
                               int64_t videoCount, int64_t totalms) {
    qorvcloud::Header h;
    h.Var = kHeaderVersion;
    h.StartTimems = startms;
    h.VideoFormat = uint8_t(vi.Format);
    h.AudioFormat = uint8_t(ai.Codec);
    h.AudioRate = AudioRateCode(ai.Rate);
    h.AudioBit = uint8_t(ai.Bit);
    h.AudioTrack = uint8_t(ai.Track);
    if (totalms > 0 && videoCount > 0) {
        const int64_t fps = (videoCount * 2000 + totalms) / (2 * totalms);  // halves up
        h.Fps = uint8_t(std::min<int64_t>(fps, kFpsMax));
    }
    return h;
}

std::string RecordCtx::getObjKey() const { return Sprintf("%s/0/%s/%d.qorv", Did, ymdOf(t), timeMs); }

std::string RecordCtx::getImgKey() const { return Sprintf("thum/%s/0/%s/%d.jpg", Did, ymdOf(t), timeMs); }

RecordCtx::PutResult RecordCtx::doPutToOss() {
    auto log = logs::DefaultLog();
    Result<Bytes> packed = Error("no container");
    Bytes img;
    int64_t packedMs = 0, videos = 0, audios = 0;
    std::string objKey, imgKey;
    {
        // Packed under the lock, uploaded outside it: the A/V task reads
        // the state on every frame and must not wait for the network.
        std::unique_lock<std::shared_mutex> g(l);
        if (!File) return {};
        qorvcloud::Header h = RecordHeader(startms, vi_, ai_, videoCount, totalms);
        if (hasKey) h.EncType = kEncTypeRecord;
        (void)File->SetAVFormat(h);
        packed = File->Pack();
        img = File->ImageBody;
        packedMs = File->Totalms;
        videos = videoCount;
        audios = audioCount;
        objKey = getObjKey();
        imgKey = getImgKey();
    }
    if (!packed) {
        log->Errorf(" err: %s", packed.error());
        return {};
    }
    const Bytes& body = packed.value();
    PutResult r;
    r.fileLen = int64_t(body.size());
    const std::string bucket = PrivateConf.Oss.Bucket;
    if (auto st = putObject(bucket, objKey, body); !st) {
        log->Errorf("doPutToOss, body.Len: %d, err: %s", body.size(), st.error());
        return r;
    }
    r.uploaded = true;
    r.totalMs = packedMs;
    log->Debugf("doPutToOss, body.Len: %d, video: %d, audio: %d, objKey: %s, OK.", body.size(), videos, audios, objKey);
    if (auto st = putObject(bucket, imgKey, img); !st) {
        log->Errorf("doPutToOss, body.Len: %d, err: %s", img.size(), st.error());
        return r;
    }
    log->Debugf("doPutImgToOss, body.Len: %d, objKey: %s, OK.", img.size(), imgKey);
    r.imgLen = int64_t(img.size());
    return r;
}

void RecordCtx::doPutEvent(const PutResult& r) {
    auto log = logs::DefaultLog();
    // The cloud is told only of a clip that is really in the bucket.
    if (!r.uploaded) return;
    std::string objKey;
    int64_t when = 0;
    {
        std::shared_lock<std::shared_mutex> g(l);
        objKey = getObjKey();
        when = timeMs;
    }
    IotEventPut::Req req;
    req.set_did(Did);
    req.set_slat_signkey(util::GenLslatSignkey(Did, DidLslat));
    req.set_sdid("");
    auto cmd = qorvmd::NewIotCmd();
    auto base = cmd.CreateBCmd();
    base->set_cid(kEventCid);
    for (int64_t v : {int64_t(254), int64_t(0), int64_t(0), int64_t(11), int64_t(2), r.fileLen, r.imgLen, r.totalMs,
                      when})
        base->add_pint(v);
    base->add_pstr(Sprintf("https://%s%s/%s", PrivateConf.Oss.Bucket, PrivateConf.Oss.WanUrl, objKey));
    *req.mutable_cmd() = *cmd;

    auto fail = [&](const auto& err) { log->Errorf("doPutEvent,  did: %s, err: %s", Did, err); };
    auto json = pbjson::ToJson(req);
    if (!json) return fail(json.error());
    httpclient::Options opts;
    opts.timeouts.connect = kEventTimeout;
    opts.timeouts.readWrite = kEventTimeout;
    opts.timeouts.header = kEventTimeout;
    opts.caFile = PrivateConf.CaFile;
    httpclient::Client cli(opts);
    httpclient::Request post;
    post.method = "POST";
    post.url = Sprintf("%s/v3/mqiotpublic/ioteventput", PrivateConf.ApiAddr);
    post.headers = {{"Content-Type", "application/json"}};
    post.body = json.value();
    auto got = cli.Do(post, {}, kEventAnswerLimit);
    if (!got) return fail(got.error());
    IotEventPut::Resp resp;
    if (auto st = pbjson::FromJson(got.value().body, resp); !st) return fail(st.error());
    if (got.value().status < 200 || got.value().status > 299)
        return fail(Sprintf("HTTP status %d", got.value().status));
    log->Debugf("doPutEvent, did: %s, OK.", Did);
}

}  // namespace pellwin::global
