// The JSON form of the data-point frame; the nested command takes the JSON
// form of Iotpb, or null.
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "iot/qorviotpb/base64.h"
#include "iot/qorviotpb/iotpbjson.h"
#include "qorvpp/qorvpp.h"

namespace pellwin::qorvpp {
namespace {

template <typename Writer>
void bytes(Writer& w, const char* key, const Bytes& b) {
    w.Key(key);
    std::string text = qorviotpb::Base64Encode(b);
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

template <typename Writer>
Status write(Writer& w, const Qorvpp& p) {
    w.StartObject();
    bytes(w, "FixHeader", p.FixHeader);
    w.Key("Length");
    w.Uint(p.Length);
    w.Key("Seq");
    w.Uint(p.Seq);
    w.Key("Direct");
    w.Uint(p.Direct);
    w.Key("CmdType");
    w.Uint(p.CmdType);
    bytes(w, "Payload", p.Payload);
    w.Key("QorvIotpb");
    if (p.QorvIotpb) {
        if (auto st = qorviotpb::WriteIotpbJson(w, *p.QorvIotpb); !st) return st;
    } else {
        w.Null();
    }
    w.Key("Crc16");
    w.Uint(p.Crc16);
    w.EndObject();
    return Ok();
}

}  // namespace

Result<std::string> Qorvpp::ToJson() const {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    if (auto st = write(w, *this); !st) return st.error();
    return std::string(buf.GetString(), buf.GetSize());
}

Result<std::string> Qorvpp::ToJsonFormat() const {
    rapidjson::StringBuffer buf;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
    w.SetIndent(' ', 1);
    if (auto st = write(w, *this); !st) return st.error();
    return std::string(buf.GetString(), buf.GetSize());
}

}  // namespace pellwin::qorvpp
