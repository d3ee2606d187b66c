// Reading the agent's JSON form into protobuf records. A key matches its
// field exactly, else without regard to letter case; unknown keys are
// skipped; null is the zero value. A value of the wrong kind, an integer out
// of range or with a fraction, bad Base64, invalid UTF-8 or nesting deeper
// than 64 fails the whole decode, and the record is then not to be used.
#pragma once

#include <google/protobuf/message.h>

#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "baselib/common/result.h"

namespace pellwin::pbjson {

constexpr int kMaxDepth = 64;

// One JSON object into `m` (cleared first).
Status FromJson(std::string_view json, google::protobuf::Message& m);

// What the record alone cannot tell of its JSON: the entries of lists of
// records that were null there (each read as an empty record, as {} is).
struct DecodeNotes {
    std::set<const google::protobuf::Message*> nullEntries;
};
// The same, noting into `notes`; the pointers hold while `m` is unchanged.
Status FromJson(std::string_view json, google::protobuf::Message& m, DecodeNotes& notes);

// A JSON array of objects, each into a new record like `prototype`.
Status FromJsonArray(std::string_view json, const google::protobuf::Message& prototype,
                     std::vector<std::unique_ptr<google::protobuf::Message>>& out);

template <typename T>
Status FromJsonArray(std::string_view json, std::vector<T>& out) {
    std::vector<std::unique_ptr<google::protobuf::Message>> got;
    auto st = FromJsonArray(json, T::default_instance(), got);
    if (!st) return st;
    out.clear();
    for (auto& m : got) out.push_back(std::move(static_cast<T&>(*m)));
    return Ok();
}

}  // namespace pellwin::pbjson
