#include "qorvpprof/jsonpage.h"

#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

namespace pellwin::qorvpprof {

std::string PageEscapes(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    // These bytes occur only inside strings in JSON text, so replacing them
    // everywhere changes no structure.
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else if (c == '\xE2' && i + 2 < in.size() && in[i + 1] == '\x80' && (in[i + 2] == '\xA8' || in[i + 2] == '\xA9')) {
            out += in[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Reindent(std::string_view compact) {
    rapidjson::StringBuffer buf;
    jsonrecord::Writer w(buf);
    w.SetIndent(' ', 2);
    rapidjson::Reader reader;
    rapidjson::MemoryStream ms(compact.data(), compact.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> is(ms);
    if (reader.Parse<rapidjson::kParseFullPrecisionFlag>(is, w).IsError()) return std::string(compact);
    return PageEscapes(std::string_view(buf.GetString(), buf.GetSize()));
}

}  // namespace pellwin::qorvpprof
