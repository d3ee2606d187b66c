#include "qerpc/rpcprof.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "baselib/common/clock.h"
#include "lowutil/boundedtext.h"
#include "qerpc/secretblank.h"

namespace pellwin::qerpc {
namespace {

int clampSize(int n) { return n < 100 || n > 1000 ? 100 : n; }

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void writeInt(JsonWriter& w, const char* key, int64_t v) {
    if (v == 0) return;
    w.Key(key);
    w.Int64(v);
}

void writeUint(JsonWriter& w, const char* key, uint64_t v) {
    if (v == 0) return;
    w.Key(key);
    w.Uint64(v);
}

void writeText(JsonWriter& w, const char* key, const std::string& v) {
    if (v.empty()) return;
    w.Key(key);
    w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
}

void writeCall(JsonWriter& w, const CallInfo& c, const MessageJson& toJson) {
    w.StartObject();
    writeInt(w, "utc_sec", c.UTCSec);
    writeInt(w, "use_ms", c.UseMS);
    writeUint(w, "code", c.Code);
    writeText(w, "method", c.Method);
    if (c.InArg && toJson) {
        std::string json = toJson(*c.InArg);
        if (!json.empty()) {
            w.Key("in_arg");
            w.RawValue(json.data(), json.size(), rapidjson::kObjectType);
        }
    }
    writeUint(w, "rpc_type", c.RPCType);
    writeText(w, "error_msg", c.ErrorMsg);
    w.EndObject();
}

}  // namespace

std::string ProfInfoJson(const ProfInfo& info, const MessageJson& toJson) {
    rapidjson::StringBuffer buf;
    JsonWriter w(buf);
    w.StartObject();
    writeInt(w, "min", info.Min);
    writeInt(w, "avg", info.Avg);
    writeInt(w, "max", info.Max);
    writeInt(w, "count", info.Count);
    writeInt(w, "err_count", info.ErrCount);
    if (!info.Calls.empty()) {
        w.Key("calls");
        w.StartArray();
        for (const auto& c : info.Calls) writeCall(w, c, toJson);
        w.EndArray();
    }
    w.EndObject();
    return std::string(buf.GetString(), buf.GetSize());
}

RpcProf::RpcProf(int maxProfSize, int maxErrorSize, MessageJson toJson)
    : maxError(clampSize(maxErrorSize)),
      maxProf(clampSize(maxProfSize)),
      errQueue(maxError),
      profQueue(maxProf),
      toJson_(std::move(toJson)) {}

std::shared_ptr<RpcProf> NewRpcProf(int maxProf, int maxError, MessageJson toJson) {
    return std::make_shared<RpcProf>(maxProf, maxError, std::move(toJson));
}

void RpcProf::HandleProfCallBack(const std::string& method, int64_t useMs, uint8_t rpcType) {
    CallInfo c;
    c.Method = method;
    c.UTCSec = common::GetTimeSec();
    c.RPCType = rpcType;
    c.UseMS = useMs;
    std::lock_guard<std::mutex> l(mu_);
    profQueue.Push(std::move(c));
    pf.Count += 1;
    pf.totalms += useMs;
    pf.Avg = pf.totalms / pf.Count;
    if (pf.Count == 1) {
        pf.Min = pf.Avg = pf.Max = useMs;
    } else {
        if (useMs < pf.Min) pf.Min = useMs;
        if (useMs > pf.Max) pf.Max = useMs;
    }
}

void RpcProf::HandleErrorCallBack(uint64_t code, const std::string& method, const std::optional<Error>& err,
                                  const MessagePtr& request, uint8_t rpcType) {
    CallInfo c;
    c.Code = code;
    c.Method = method;
    c.RPCType = rpcType;
    // Kept for the health pages: a handler's text that echoes a caller's
    // long value is kept bounded.
    if (err) c.ErrorMsg = lowutil::LogValue(err->text());
    // The health pages show requests: kept only with their secrets blanked.
    if (request) c.InArg = BlankedCopy(*request);
    c.UTCSec = common::GetTimeSec();
    std::lock_guard<std::mutex> l(mu_);
    pf.ErrCount += 1;
    errQueue.Push(std::move(c));
}

ProfInfo RpcProf::take(Queue<CallInfo>& queue) {
    std::lock_guard<std::mutex> l(mu_);
    ProfInfo out = pf;
    out.Calls.clear();
    while (auto c = queue.Pop()) out.Calls.push_back(std::move(*c));
    return out;
}

ProfInfo RpcProf::GetProf() { return take(profQueue); }

ProfInfo RpcProf::GetError() { return take(errQueue); }

ProfInfo RpcProf::GetProfNotCalls() {
    std::lock_guard<std::mutex> l(mu_);
    ProfInfo out = pf;
    out.Calls.clear();
    return out;
}

handleErrorCallBack RpcProf::ErrorCallBack() {
    return [this](uint64_t code, const std::string& method, const std::optional<Error>& err, const MessagePtr& req,
                  uint8_t rpcType) { HandleErrorCallBack(code, method, err, req, rpcType); };
}

handleProfCallBack RpcProf::ProfCallBack() {
    return [this](const std::string& method, int64_t ms, uint8_t rpcType) { HandleProfCallBack(method, ms, rpcType); };
}

}  // namespace pellwin::qerpc
