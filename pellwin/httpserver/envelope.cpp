/*
 * Builds the JSON text of a reply in two passes: rapidjson writes the envelope, then the finished
 * text has its markup characters escaped. FailureEnvelope goes through ReplyEnvelope, so both
 * forms share one layout.
 */
#include "httpserver/envelope.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "pbjson/parsedoc.h"

namespace pellwin::httpserver {

namespace {

// Written as \u003c, \u003e and \u0026 so that no reply can be read as markup.
std::string escapeMarkup(const char* text, size_t n) {
    // Works on the finished JSON, where these three characters can occur only inside strings, so
    // the escapes keep it valid and decode to the same text.
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        switch (text[i]) {
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default: out += text[i];
        }
    }
    return out;
}

// A template because rapidjson's Writer and PrettyWriter share no virtual base. A success without
// a body reads {"body":null,"errorMsg":"","reqid":"","result":0} when compact.
template <class W>
void writeEnvelope(W& w, const Reply& r, const rapidjson::Value* body) {
    const bool failed = r.result != 0;
    w.StartObject();
    w.Key("body");
    if (failed) w.String("");
    else if (body) body->Accept(w);
    else w.Null();
    w.Key("errorMsg");
    w.String(r.errorMsg.data(), static_cast<rapidjson::SizeType>(r.errorMsg.size()));
    w.Key("reqid");
    w.String("");
    w.Key("result");
    w.Uint64(r.result);
    w.EndObject();
}

}  // namespace

std::string ReplyEnvelope(const Reply& r, bool compact) {
    // bodyValue points into this document, so it must live until the envelope is written.
    rapidjson::Document body;
    const rapidjson::Value* bodyValue = nullptr;
    Reply shown = r;
    if (r.result == 0 && r.bodyJson) {
        auto st = pbjson::ParseJsonDocument(*r.bodyJson, body, 64);
        // Body text that does not parse turns the success into a failure with result 99, rather
        // than putting broken JSON inside the reply.
        if (st) bodyValue = &body;
        else shown = Reply{99, "reply body is not JSON: " + st.error().text(), std::nullopt};
    }
    rapidjson::StringBuffer buf;
    if (compact) {
        rapidjson::Writer<rapidjson::StringBuffer> w(buf);
        writeEnvelope(w, shown, bodyValue);
    } else {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
        w.SetIndent(' ', 2);
        writeEnvelope(w, shown, bodyValue);
    }
    return escapeMarkup(buf.GetString(), buf.GetSize());
}

// result must not be 0: zero is written as a success with a null body.
std::string FailureEnvelope(uint64_t result, const std::string& errorMsg, bool compact) {
    return ReplyEnvelope(Reply{result, errorMsg, std::nullopt}, compact);
}

}  // namespace pellwin::httpserver
