#include "pbjson/wire.h"

#include <google/protobuf/stubs/logging.h>

#include <mutex>

#include "logs/qelog.h"
#include "logs/utf8.h"
#include "qerpc/packets/wirecheck.h"

namespace pellwin::pbjson {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

void toAgentLog(google::protobuf::LogLevel level, const char* file, int line, const std::string& message) {
    auto log = logs::DefaultLog();
    switch (level) {
    case google::protobuf::LOGLEVEL_INFO: log->Infof("protobuf %s:%d: %s", file, line, message); break;
    case google::protobuf::LOGLEVEL_WARNING: log->Warnf("protobuf %s:%d: %s", file, line, message); break;
    default: log->Errorf("protobuf %s:%d: %s", file, line, message); break;
    }
}

}  // namespace

void RouteProtobufLog() {
    static std::once_flag once;
    std::call_once(once, [] { google::protobuf::SetLogHandler(&toAgentLog); });
}

Status CheckUtf8(const Message& m) {
    const auto* r = m.GetReflection();
    std::vector<const FieldDescriptor*> fields;
    r->ListFields(m, &fields);
    for (const FieldDescriptor* f : fields) {
        if (f->type() == FieldDescriptor::TYPE_STRING) {
            std::string scratch;
            if (f->is_repeated()) {
                for (int i = 0, n = r->FieldSize(m, f); i < n; ++i)
                    if (!logs::ValidUtf8(r->GetRepeatedStringReference(m, f, i, &scratch)))
                        return Error::Format("proto: field %s contains invalid UTF-8", f->full_name());
            } else if (!logs::ValidUtf8(r->GetStringReference(m, f, &scratch))) {
                return Error::Format("proto: field %s contains invalid UTF-8", f->full_name());
            }
        } else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            if (f->is_repeated()) {
                for (int i = 0, n = r->FieldSize(m, f); i < n; ++i) {
                    auto st = CheckUtf8(r->GetRepeatedMessage(m, f, i));
                    if (!st) return st;
                }
            } else {
                auto st = CheckUtf8(r->GetMessage(m, f));
                if (!st) return st;
            }
        }
    }
    return Ok();
}

Status EncodeWire(const Message& m, std::string& out) {
    RouteProtobufLog();
    auto st = CheckUtf8(m);
    if (!st) return st;
    if (!m.SerializeToString(&out)) return Error("proto: cannot encode message");
    return Ok();
}

Status DecodeWire(const uint8_t* data, size_t size, Message& m) {
    RouteProtobufLog();
    if (!packets::WireLengthsFit(data, size, m.GetDescriptor()) || !m.ParseFromArray(data, static_cast<int>(size)))
        return Error("proto: cannot parse invalid wire-format data");
    return Ok();
}

}  // namespace pellwin::pbjson
