// The JSON form of Iotpb: the record's keys, empty and zero values left out
// (the four counts of a command always written), bytes as Base64.
#pragma once

#include <string>
#include <string_view>

#include <rapidjson/rapidjson.h>

#include "baselib/common/result.h"
#include "iot/qorviotpb/base64.h"
#include "iot/qorviotpb/iotpb.h"
#include "iot/qorviotpb/jsontext.h"

namespace pellwin::qorviotpb {

// Compact JSON text; fails for a float JSON cannot carry (NaN, infinity).
Result<std::string> IotpbToJson(const Iotpb& p);
// Reads the JSON form. Keys match exactly, else without regard to case;
// unknown keys are skipped and null leaves a field zero. A value of the wrong
// kind or range fails the whole record. The counts are taken as written;
// packing sets them anew.
Result<Iotpb> IotpbFromJson(std::string_view text);

// Writes the form into a RapidJSON writer, compact or indented, so that the
// data-point frame can nest it.
template <typename Writer>
Status WriteIotpbJson(Writer& w, const Iotpb& p);

// ---- implementation ----

namespace jsondetail {

template <typename Writer>
void key(Writer& w, const char* k) {
    w.Key(k);
}

template <typename Writer>
void text(Writer& w, const std::string& s) {
    std::string valid = RepairUtf8(s);
    w.String(valid.data(), static_cast<unsigned>(valid.size()));
}

template <typename Writer>
Status writeCmd(Writer& w, const BaseCmd& c) {
    w.StartObject();
    if (c.Cid != 0) {
        key(w, "cid");
        w.Int(c.Cid);
    }
    key(w, "IntCount");
    w.Uint(c.IntCount);
    if (!c.Ints.empty()) {
        key(w, "ints");
        w.StartArray();
        for (int64_t v : c.Ints) w.Int64(v);
        w.EndArray();
    }
    key(w, "StrCount");
    w.Uint(c.StrCount);
    if (!c.Strs.empty()) {
        key(w, "strs");
        w.StartArray();
        for (const std::string& s : c.Strs) text(w, s);
        w.EndArray();
    }
    key(w, "ByteLength");
    w.Uint64(c.ByteLength);
    if (!c.Bytes.empty()) {
        key(w, "bytes");
        std::string b64 = Base64Encode(c.Bytes);
        w.String(b64.data(), static_cast<unsigned>(b64.size()));
    }
    key(w, "Float32Count");
    w.Uint(c.Float32Count);
    if (!c.Floats.empty()) {
        key(w, "floats");
        w.StartArray();
        for (float f : c.Floats) {
            auto t = FloatText(f);
            if (!t) return Error::Format("json: unsupported value: %v", static_cast<double>(f));
            w.RawValue(t->data(), t->size(), rapidjson::kNumberType);
        }
        w.EndArray();
    }
    w.EndObject();
    return Ok();
}

}  // namespace jsondetail

template <typename Writer>
Status WriteIotpbJson(Writer& w, const Iotpb& p) {
    using namespace jsondetail;
    w.StartObject();
    if (p.Ver) {
        key(w, "func_code");
        w.Uint(p.Ver);
    }
    if (p.Ans) {
        key(w, "ans");
        w.Uint(p.Ans);
    }
    if (p.RPCType) {
        key(w, "rpc_type");
        w.Uint(p.RPCType);
    }
    if (!p.Did.empty()) {
        key(w, "did");
        text(w, p.Did);
    }
    if (!p.Sdid.empty()) {
        key(w, "sdid");
        text(w, p.Sdid);
    }
    if (p.Seq) {
        key(w, "seq");
        w.Uint64(p.Seq);
    }
    if (p.TimeStamp) {
        key(w, "time_stamp");
        w.Uint64(p.TimeStamp);
    }
    if (!p.Cmds.empty()) {
        key(w, "cmds");
        w.StartArray();
        for (const BaseCmd& c : p.Cmds)
            if (auto st = writeCmd(w, c); !st) return st;
        w.EndArray();
    }
    w.EndObject();
    return Ok();
}

}  // namespace pellwin::qorviotpb
