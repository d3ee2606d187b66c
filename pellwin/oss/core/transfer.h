// Object downloads the way both providers' clients do them: whole objects
// and byte ranges into spill files, into files replaced once complete, or
// appended to a cached file. A provider hands in how it sends one GET.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "baselib/common/io.h"
#include "baselib/common/result.h"
#include "httpclient/httpclient.h"
#include "oss/core/files.h"

namespace pellwin::oss::core {

struct ObjectFetch {
    // A signed GET of the key with these extra headers.
    std::function<Result<httpclient::Response>(const std::string& key, const httpclient::Headers& extra,
                                               const httpclient::SinkChooser& chooser)>
        get;
    // What a refused exchange becomes.
    std::function<Error(const httpclient::Response&)> failure;
};

// A range is first..last, both included.
Status CheckRange(int64_t first, int64_t last);

Result<std::unique_ptr<Reader>> FetchToSpill(const ObjectFetch& f, const std::string& key);
Result<std::unique_ptr<Reader>> FetchRangeToSpill(const ObjectFetch& f, const std::string& key, int64_t first,
                                                  int64_t last);
// The file is replaced only once the whole object (or range) is in.
Status FetchToFile(const ObjectFetch& f, const std::string& key, const std::string& path);
Status FetchRangeToFile(const ObjectFetch& f, const std::string& key, const std::string& path, int64_t first,
                        int64_t last);
// Appends first..last to a file holding exactly `first` bytes (created when
// missing and first is 0); a failed transfer truncates it back, or removes
// it when it was made for this transfer.
Status AppendRange(const ObjectFetch& f, const std::string& key, const std::string& path, int64_t first, int64_t last);

// A request body of a known length: the stream spilled to a temporary file.
struct SpilledBody {
    std::unique_ptr<FileReader> reader;
    uint64_t size = 0;
};
Result<SpilledBody> SpillBody(Reader& body);

}  // namespace pellwin::oss::core
