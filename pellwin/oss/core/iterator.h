// Walks over listing pages. A callback answers (continue, error): false or
// an error ends the walk, and that error is the walk's result. The Must
// forms take callbacks without an answer and stop only on a listing error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "oss/core/ossclient.h"

namespace pellwin::oss::core {

using Step = Result<bool>;

class Iterator {
public:
    Iterator(OssClientPtr cli, std::string prefix, std::string delimiter, int64_t maxKeys)
        : cli(std::move(cli)), prefix(std::move(prefix)), delimiter(std::move(delimiter)), maxKeys(maxKeys) {}

    Status Range(const std::function<Step(const ListObjectsResult&)>& fn) const;
    Status RangeMust(const std::function<void(const ListObjectsResult&)>& fn) const;
    Status RangeObj(const std::function<Step(const Object&)>& fn) const;
    Status RangeObjMust(const std::function<void(const Object&)>& fn) const;
    Status RangeObjKeys(const std::function<Step(const std::vector<std::string>&)>& fn) const;
    Status RangeObjKeysMust(const std::function<void(const std::vector<std::string>&)>& fn) const;
    // Lists with delimiter "/" whatever this iterator's delimiter.
    Status RangeDir(const std::function<Step(const std::string&)>& fn) const;
    Status RangeDirMust(const std::function<void(const std::string&)>& fn) const;

    const OssClientPtr& GetOssClient() const { return cli; }
    const std::string& GetPrefix() const { return prefix; }
    int64_t GetMaxKeys() const { return maxKeys; }

private:
    Status walk(const std::string& delim, const std::function<Step(const ListObjectsResult&)>& fn) const;

    OssClientPtr cli;
    std::string prefix;
    std::string marker;  // not used: every walk starts at the beginning
    std::string delimiter;
    int64_t maxKeys;
};

class IteratorDir {
public:
    IteratorDir(OssClientPtr cli, std::string prefix, int64_t maxKeys) : i(std::move(cli), std::move(prefix), "/", maxKeys) {}

    Status Range(const std::function<Step(const std::vector<std::string>&)>& fn) const;
    Status RangeOne(const std::function<Step(const std::string&)>& fn) const;
    // (level, prefix) depth first; below level 0 only while level + 1 < depth,
    // or without limit for a negative depth.
    Status RangeDepth(int depth, const std::function<Step(int level, const std::string&)>& fn) const;
    Status RangeDepthMust(int depth, const std::function<void(int level, const std::string&)>& fn) const;

    const Iterator& iterator() const { return i; }

private:
    Status depthWalk(int level, int depth, const std::function<Step(int, const std::string&)>& fn, bool& stopped) const;

    Iterator i;
};

IteratorDir NewIteratorDir(OssClientPtr cli, const std::string& prefix, std::optional<int64_t> maxKeys = std::nullopt);

}  // namespace pellwin::oss::core
