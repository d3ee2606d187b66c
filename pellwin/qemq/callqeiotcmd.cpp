#include "qemq/callqeiotcmd.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>

#include "baselib/common/format.h"
#include "baselib/crypto/base64.h"

namespace pellwin::qemq {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void text(JsonWriter& w, const char* key, const std::string& v) {
    if (v.empty()) return;
    w.Key(key);
    w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
}

// The shortest text that reads back as the same float. NaN and the
// infinities have no JSON number: they are written as null, which every
// JSON reader takes (the client reads the message with a general JSON
// reader), rather than the whole command being lost.
void floatValue(JsonWriter& w, float f) {
    if (!std::isfinite(f)) {
        w.Null();
        return;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    w.RawValue(buf, static_cast<size_t>(r.ptr - buf), rapidjson::kNumberType);
}

}  // namespace

std::string CallQeiotCmdJSON(const std::string& topic, const ::common::QeiotCmd& cmd) {
    rapidjson::StringBuffer buf;
    JsonWriter w(buf);
    w.StartObject();
    text(w, "topic", topic);
    text(w, "did", cmd.did());
    text(w, "sdid", cmd.sdid());
    if (cmd.timestamp() != 0) {
        w.Key("timestamp");
        w.Int64(cmd.timestamp());
    }
    if (cmd.cmds_size() > 0) {
        const auto& c = cmd.cmds(0);
        if (c.cid() != 0) {
            w.Key("cid");
            w.Int(c.cid());
        }
        if (c.pint_size() > 0) {
            w.Key("pint");
            w.StartArray();
            for (auto v : c.pint()) w.Int64(v);
            w.EndArray();
        }
        if (c.pfloat_size() > 0) {
            w.Key("pfloat");
            w.StartArray();
            for (auto v : c.pfloat()) floatValue(w, v);
            w.EndArray();
        }
        if (c.pstr_size() > 0) {
            w.Key("pstr");
            w.StartArray();
            for (const auto& v : c.pstr()) w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
            w.EndArray();
        }
        text(w, "pbs", c.pbs().empty() ? std::string() : crypto::Base64Encode(c.pbs()));
    }
    w.EndObject();
    return std::string(buf.GetString(), buf.GetSize());
}

std::optional<std::string> PublishToCall(const QEMQPublish::Req& req, std::string& why) {
    if (req.format() != 4) {
        why = Sprintf("format: %d, not decoded", req.format());
        return std::nullopt;
    }
    if (req.cmdid() != 8 && req.cmdid() != 9) {
        why = Sprintf("cmdid: %d, not a command", req.cmdid());
        return std::nullopt;
    }
    if (req.cmd_type() != 0) {
        why = Sprintf("cmd_type: %d, not supported", req.cmd_type());
        return std::nullopt;
    }
    ::common::QeiotCmd cmd;
    if (!cmd.ParseFromString(req.msg_body())) {
        why = "msg_body is no QeiotCmd";
        return std::nullopt;
    }
    if (cmd.cmds_size() == 0) {
        why = "QeiotCmd without commands";
        return std::nullopt;
    }
    return CallQeiotCmdJSON(req.topic(), cmd);
}

}  // namespace pellwin::qemq
