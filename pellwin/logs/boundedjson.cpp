#include "logs/boundedjson.h"

#include "logs/jsonescape.h"
#include "lowutil/boundedtext.h"

namespace pellwin::logs {

Json BoundedJson(std::string json) {
    if (json.size() <= lowutil::LogValueBytes()) return Json{std::move(json)};
    std::string out = "\"";
    AppendJsonEscaped(out, lowutil::LogValue(json), kLogEscapes);
    out += '"';
    return Json{std::move(out)};
}

}  // namespace pellwin::logs
