#include "pbjson/wire.h"

#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>

#include <iterator>
#include <memory>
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

// Records that list a camera's files by name. The names are the card's bytes,
// which need not be UTF-8; one such entry cannot be passed on (every face
// carries UTF-8 text) nor addressed later by name, so it is left out with a
// log line instead of failing the whole listing.
const char* const kListsOfNamedEntries[] = {"DirList.Resp"};

bool listsNamedEntries(const Message& m) {
    const std::string& name = m.GetDescriptor()->full_name();
    for (const char* listed : kListsOfNamedEntries)
        if (name == listed) return true;
    return false;
}

// The record without the list entries that do not parse on their own; the
// rest of the bytes must be sound.
Status decodeWithoutBadEntries(const uint8_t* data, size_t size, Message& m) {
    using google::protobuf::UnknownField;
    using google::protobuf::UnknownFieldSet;
    UnknownFieldSet all, kept;
    if (!all.ParseFromArray(data, static_cast<int>(size))) return Error("proto: cannot parse invalid wire-format data");
    const auto* descriptor = m.GetDescriptor();
    std::unique_ptr<Message> scratch(m.New());
    for (int i = 0; i < all.field_count(); ++i) {
        const UnknownField& f = all.field(i);
        const FieldDescriptor* fd = descriptor->FindFieldByNumber(f.number());
        if (fd && fd->is_repeated() && fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE &&
            f.type() == UnknownField::TYPE_LENGTH_DELIMITED) {
            // An element of the list's own type, made the way the record makes one.
            Message* entry = scratch->GetReflection()->AddMessage(scratch.get(), fd);
            UnknownFieldSet shape;
            if (!shape.ParseFromString(f.length_delimited())) return Error("proto: cannot parse invalid wire-format data");
            if (!entry->ParseFromString(f.length_delimited())) {
                logs::DefaultLog()->Warnf("%s: an entry of %s holds text that is not UTF-8; it is left out.",
                                          descriptor->full_name(), fd->name());
                continue;
            }
        }
        kept.AddField(f);
    }
    std::string rest;
    if (!kept.SerializeToString(&rest) || !m.ParseFromString(rest))
        return Error("proto: cannot parse invalid wire-format data");
    return Ok();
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
    if (!packets::WireLengthsFit(data, size, m.GetDescriptor())) return Error("proto: cannot parse invalid wire-format data");
    if (m.ParseFromArray(data, static_cast<int>(size))) return Ok();
    if (!listsNamedEntries(m)) return Error("proto: cannot parse invalid wire-format data");
    m.Clear();
    return decodeWithoutBadEntries(data, size, m);
}

}  // namespace pellwin::pbjson
