#include "oss/core/config.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "logs/redact.h"

namespace pellwin::oss::core {

std::string OssType::String() const {
    switch (v_) {
    case Ali: return "ali";
    case Aws: return "aws";
    case Tx: return "tx";
    default: return "unknown";
    }
}

std::string Config::GetRealEndpoint() const {
    if (OssType == core::OssType::Tx) {
        const size_t at = Endpoint.find("cos");
        if (at != std::string::npos) return Endpoint.substr(at);
    }
    return Endpoint;
}

std::string MaskKeyId(const std::string& id) { return id.substr(0, std::min<size_t>(4, id.size() / 2)) + "****"; }

std::string ConfigLogJson(const Config& c) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    auto text = [&](const char* k, const std::string& v) {
        w.Key(k);
        w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
    };
    w.StartObject();
    text("ClientId", c.ClientId);
    w.Key("OssType");
    w.Int64(c.OssType.Int64());
    text("Region", c.Region);
    text("Endpoint", c.Endpoint);
    text("AccessID", c.AccessID.empty() ? "" : MaskKeyId(c.AccessID));
    text("AccessKey", c.AccessKey);
    text("RegionId", c.RegionId);
    text("Bucket", c.Bucket);
    text("StsURL", c.StsURL);
    text("ArnRW", c.ArnRW);
    w.Key("IsWan");
    w.Bool(c.IsWan);
    // "token" names non-secret records elsewhere in the agent's logs, so it
    // is not on the logger's list: the token is left out here.
    text("Token", c.Token.empty() ? "" : logs::kRedacted);
    w.EndObject();
    return sb.GetString();
}

STSConfig StsConfigOf(const Config& c) {
    STSConfig sc;
    sc.OssType = c.OssType;
    sc.AccessID = c.AccessID;
    sc.AccessKey = c.AccessKey;
    sc.RegionId = c.RegionId;
    sc.Bucket = c.Bucket;
    sc.Duration = 3600;
    sc.RoleArn = c.ArnRW;
    return sc;
}

OssSTSCred OssCredOf(const STSCredential& cred, const Config& c, bool realEndpoint) {
    OssSTSCred out;
    static_cast<STSCredential&>(out) = cred;
    out.OssType = c.OssType;
    out.Endpoint = realEndpoint ? c.GetRealEndpoint() : c.Endpoint;
    out.Bucket = c.Bucket;
    return out;
}

}  // namespace pellwin::oss::core
