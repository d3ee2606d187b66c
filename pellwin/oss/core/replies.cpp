#include "oss/core/replies.h"

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <tinyxml2.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "pbjson/parsedoc.h"

namespace pellwin::oss::core {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

constexpr int kMaxJsonDepth = 32;

Result<const XMLElement*> rootOf(XMLDocument& doc, std::string_view xml, const char* name) {
    if (xml.size() > kMaxReplyBody) return Error::Format("oss: reply larger than %d bytes", static_cast<uint64_t>(kMaxReplyBody));
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
        return Error::Format("oss: reply is not XML: %s", doc.ErrorName());
    const XMLElement* root = doc.RootElement();
    if (!root || std::string_view(root->Name()) != name) return Error::Format("oss: reply is no %s", name);
    return root;
}

std::string textOf(const XMLElement* parent, const char* name) {
    const XMLElement* e = parent ? parent->FirstChildElement(name) : nullptr;
    const char* t = e ? e->GetText() : nullptr;
    return t ? t : "";
}

bool digits(std::string_view s) {
    if (s.empty() || s.size() > 18) return false;
    for (unsigned char c : s)
        if (!std::isdigit(c)) return false;
    return true;
}

}  // namespace

Status ParseJsonLimited(std::string_view json, rapidjson::Document& doc) {
    if (json.size() > kMaxReplyBody) return Error::Format("sts: answer larger than %d bytes", static_cast<uint64_t>(kMaxReplyBody));
    const bool ok = pbjson::ParseJsonDocument(json, doc, kMaxJsonDepth).ok();
    if (!ok) return Error("sts: answer is not JSON (or nested too deep)");
    return Ok();
}

std::string JsonText(const rapidjson::Value& obj, const char* name) {
    if (!obj.IsObject()) return {};
    auto it = obj.FindMember(name);
    return it != obj.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                          : std::string();
}

Result<ListObjectsResult> ParseListBucketResult(std::string_view xml) {
    XMLDocument doc;
    auto root = rootOf(doc, xml, "ListBucketResult");
    if (!root) return root.error();
    const XMLElement* r = root.value();
    ListObjectsResult out;
    out.Prefix = textOf(r, "Prefix");
    out.Marker = textOf(r, "Marker");
    out.Delimiter = textOf(r, "Delimiter");
    out.NextMarker = textOf(r, "NextMarker");
    const std::string maxKeys = textOf(r, "MaxKeys");
    if (!maxKeys.empty()) {
        if (!digits(maxKeys)) return Error("oss: bad MaxKeys in listing");
        out.MaxKeys = std::stoll(maxKeys);
    }
    const std::string truncated = textOf(r, "IsTruncated");
    if (truncated != "true" && truncated != "false" && !truncated.empty()) return Error("oss: bad IsTruncated in listing");
    out.IsTruncated = truncated == "true";
    for (const XMLElement* c = r->FirstChildElement("Contents"); c; c = c->NextSiblingElement("Contents"))
        out.Objects.push_back(Object{textOf(c, "Key")});
    for (const XMLElement* c = r->FirstChildElement("CommonPrefixes"); c; c = c->NextSiblingElement("CommonPrefixes"))
        for (const XMLElement* p = c->FirstChildElement("Prefix"); p; p = p->NextSiblingElement("Prefix"))
            out.CommonPrefixes.push_back(p->GetText() ? p->GetText() : "");
    return out;
}

Result<std::vector<std::string>> ParseDeleteResult(std::string_view xml) {
    XMLDocument doc;
    auto root = rootOf(doc, xml, "DeleteResult");
    if (!root) return root.error();
    std::vector<std::string> keys;
    for (const XMLElement* d = root.value()->FirstChildElement("Deleted"); d; d = d->NextSiblingElement("Deleted"))
        keys.push_back(textOf(d, "Key"));
    return keys;
}

std::string DeleteRequestXml(const std::vector<std::string>& keys) {
    tinyxml2::XMLPrinter p(nullptr, true);
    p.PushDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
    p.OpenElement("Delete");
    p.OpenElement("Quiet");
    p.PushText("false");
    p.CloseElement();
    for (const std::string& k : keys) {
        p.OpenElement("Object");
        p.OpenElement("Key");
        p.PushText(k.c_str());
        p.CloseElement();
        p.CloseElement();
    }
    p.CloseElement();
    return std::string(p.CStr(), static_cast<size_t>(p.CStrSize() - 1));
}

ServiceError ParseErrorBody(std::string_view xml) {
    XMLDocument doc;
    auto root = rootOf(doc, xml, "Error");
    if (!root) return {};
    return ServiceError{textOf(root.value(), "Code"), textOf(root.value(), "Message"), textOf(root.value(), "RequestId")};
}

Error ServiceFailure(int status, std::string_view body, const std::string& requestIdHeader) {
    ServiceError e = ParseErrorBody(body);
    if (e.RequestId.empty()) e.RequestId = requestIdHeader;
    return Error::Format("oss: service error: status %d, code %s, message \"%s\", request id %s", status, e.Code,
                         e.Message, e.RequestId);
}

std::optional<ContentRange> ParseContentRange(std::string_view text) {
    constexpr std::string_view kUnit = "bytes ";
    if (text.substr(0, kUnit.size()) != kUnit) return std::nullopt;
    text.remove_prefix(kUnit.size());
    const size_t dash = text.find('-'), slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
    const std::string_view a = text.substr(0, dash), b = text.substr(dash + 1, slash - dash - 1), t = text.substr(slash + 1);
    if (!digits(a) || !digits(b) || (t != "*" && !digits(t))) return std::nullopt;
    ContentRange r;
    r.first = std::stoll(std::string(a));
    r.last = std::stoll(std::string(b));
    r.total = t == "*" ? -1 : std::stoll(std::string(t));
    if (r.last < r.first || (r.total >= 0 && r.last >= r.total)) return std::nullopt;
    return r;
}

bool RangeAnswers(const ContentRange& r, int64_t first, int64_t last) {
    if (r.first != first) return false;
    if (r.last == last) return true;
    return r.last < last && r.total >= 0 && r.last == r.total - 1;
}

}  // namespace pellwin::oss::core
