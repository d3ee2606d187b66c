// The proto3 wire form of records as the agent reads and writes it: peer
// bytes pass the length pre-check before parsing, unknown fields survive,
// and a string field holding invalid UTF-8 fails both ways (the library
// would only log it on writing). Protobuf's own log lines go to the agent's
// log.
#pragma once

#include <google/protobuf/message.h>

#include <string>

#include "baselib/common/result.h"

namespace pellwin::pbjson {

Status EncodeWire(const google::protobuf::Message& m, std::string& out);
// A file listing (see wire.cpp) keeps its other entries when one entry's
// name is not UTF-8; that entry is dropped with a warning.
Status DecodeWire(const uint8_t* data, size_t size, google::protobuf::Message& m);

// Fails naming the first string field, at any depth, that is not UTF-8.
Status CheckUtf8(const google::protobuf::Message& m);

// Points protobuf's log output at logs::DefaultLog(); once per process
// (the wire functions above do it themselves).
void RouteProtobufLog();

}  // namespace pellwin::pbjson
