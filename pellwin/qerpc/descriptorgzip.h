// The stored schema of a message as peers and the API ask for it: the gzip
// of its file's FileDescriptorProto, compressed once per file however many
// threads ask at the same moment, and the message's index path in the file
// ([0] for the first top-level message, [1, 0] for the first message nested
// in the second).
#pragma once

#include <google/protobuf/message.h>

#include <vector>

#include "baselib/common/bytes.h"

namespace pellwin::qerpc {

struct StoredSchema {
    const Bytes& gzip;  // the same bytes for every message of the file, for the process's life
    std::vector<int> index;
};

StoredSchema DescriptorGzip(const google::protobuf::Message& m);
StoredSchema DescriptorGzip(const google::protobuf::Descriptor* d);

}  // namespace pellwin::qerpc
