#include "qerpc/descriptorgzip.h"

#include <google/protobuf/descriptor.pb.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace pellwin::qerpc {
namespace {

struct FileEntry {
    std::once_flag once;
    Bytes gzip;
};

// Gzip framing (window bits 15 + 16) at the default level.
Bytes Gzip(const std::string& in) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    Bytes out(deflateBound(&z, static_cast<uLong>(in.size())) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(rc == Z_STREAM_END ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}

FileEntry& entryOf(const google::protobuf::FileDescriptor* f) {
    static std::mutex mu;
    static auto* files = new std::map<const google::protobuf::FileDescriptor*, std::unique_ptr<FileEntry>>();
    std::lock_guard<std::mutex> l(mu);
    auto& e = (*files)[f];
    if (!e) e = std::make_unique<FileEntry>();
    return *e;
}

}  // namespace

StoredSchema DescriptorGzip(const google::protobuf::Descriptor* d) {
    FileEntry& e = entryOf(d->file());
    std::call_once(e.once, [&] {
        google::protobuf::FileDescriptorProto proto;
        d->file()->CopyTo(&proto);
        std::string raw;
        proto.SerializeToString(&raw);
        e.gzip = Gzip(raw);
    });
    std::vector<int> index;
    for (const auto* m = d; m; m = m->containing_type()) index.push_back(m->index());
    std::reverse(index.begin(), index.end());
    return StoredSchema{e.gzip, std::move(index)};
}

StoredSchema DescriptorGzip(const google::protobuf::Message& m) { return DescriptorGzip(m.GetDescriptor()); }

}  // namespace pellwin::qerpc
