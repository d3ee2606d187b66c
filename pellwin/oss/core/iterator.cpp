#include "oss/core/iterator.h"

namespace pellwin::oss::core {
namespace {

// Past this many levels a listing is taken for a loop of the server's.
constexpr int kMaxLevels = 1024;

Status stepStatus(Step& s, bool& go) {
    if (!s.ok()) return s.error();
    go = s.value();
    return Ok();
}

}  // namespace

Result<DirPage> OssClient::ListDir(const std::string& prefix, const std::string& marker, int64_t maxKeys) {
    auto page = List(prefix, marker, "/", maxKeys);
    if (!page) return page.error();
    return DirPage{std::move(page.value().CommonPrefixes), std::move(page.value().NextMarker)};
}

IteratorDir OssClient::ListDirFormIterator(const std::string& prefix, std::optional<int64_t> maxKeys) {
    return NewIteratorDir(shared_from_this(), prefix, maxKeys);
}

Iterator OssClient::ListFormIterator(const std::string& prefix, const std::string& delimiter,
                                     std::optional<int64_t> maxKeys) {
    return Iterator(shared_from_this(), prefix, delimiter, maxKeys.value_or(kDefaultMaxKeys));
}

IteratorDir NewIteratorDir(OssClientPtr cli, const std::string& prefix, std::optional<int64_t> maxKeys) {
    return IteratorDir(std::move(cli), prefix, maxKeys.value_or(kDefaultMaxKeys));
}

Status Iterator::walk(const std::string& delim, const std::function<Step(const ListObjectsResult&)>& fn) const {
    std::string next;
    for (;;) {
        auto page = cli->List(prefix, next, delim, maxKeys);
        if (!page) return page.error();
        Step s = fn(page.value());
        bool go = false;
        if (Status st = stepStatus(s, go); !st) return st;
        if (!go || !page.value().IsTruncated) return Ok();
        // A truncated page must move the marker on, or the walk would never end.
        if (page.value().NextMarker.empty() || page.value().NextMarker == next)
            return Error("oss: truncated listing without a new marker");
        next = page.value().NextMarker;
    }
}

Status Iterator::Range(const std::function<Step(const ListObjectsResult&)>& fn) const { return walk(delimiter, fn); }

Status Iterator::RangeMust(const std::function<void(const ListObjectsResult&)>& fn) const {
    return Range([&](const ListObjectsResult& p) -> Step {
        fn(p);
        return true;
    });
}

Status Iterator::RangeObj(const std::function<Step(const Object&)>& fn) const {
    return Range([&](const ListObjectsResult& p) -> Step {
        for (const Object& o : p.Objects) {
            Step s = fn(o);
            if (!s.ok() || !s.value()) return s;
        }
        return true;
    });
}

Status Iterator::RangeObjMust(const std::function<void(const Object&)>& fn) const {
    return RangeObj([&](const Object& o) -> Step {
        fn(o);
        return true;
    });
}

Status Iterator::RangeObjKeys(const std::function<Step(const std::vector<std::string>&)>& fn) const {
    return Range([&](const ListObjectsResult& p) -> Step {
        if (p.Objects.empty()) return true;
        std::vector<std::string> keys;
        keys.reserve(p.Objects.size());
        for (const Object& o : p.Objects) keys.push_back(o.Key);
        return fn(keys);
    });
}

Status Iterator::RangeObjKeysMust(const std::function<void(const std::vector<std::string>&)>& fn) const {
    return RangeObjKeys([&](const std::vector<std::string>& k) -> Step {
        fn(k);
        return true;
    });
}

Status Iterator::RangeDir(const std::function<Step(const std::string&)>& fn) const {
    return walk("/", [&](const ListObjectsResult& p) -> Step {
        for (const std::string& d : p.CommonPrefixes) {
            Step s = fn(d);
            if (!s.ok() || !s.value()) return s;
        }
        return true;
    });
}

Status Iterator::RangeDirMust(const std::function<void(const std::string&)>& fn) const {
    return RangeDir([&](const std::string& d) -> Step {
        fn(d);
        return true;
    });
}

Status IteratorDir::Range(const std::function<Step(const std::vector<std::string>&)>& fn) const {
    return i.Range([&](const ListObjectsResult& p) { return fn(p.CommonPrefixes); });
}

Status IteratorDir::RangeOne(const std::function<Step(const std::string&)>& fn) const { return i.RangeDir(fn); }

Status IteratorDir::depthWalk(int level, int depth, const std::function<Step(int, const std::string&)>& fn,
                              bool& stopped) const {
    if (level >= kMaxLevels) return Error::Format("oss: listing deeper than %d levels", kMaxLevels);
    return i.Range([&](const ListObjectsResult& p) -> Step {
        if (p.CommonPrefixes.empty()) return false;  // ends this level
        for (const std::string& d : p.CommonPrefixes) {
            Step s = fn(level, d);
            if (!s.ok()) return s;
            if (!s.value()) {
                stopped = true;
                return false;
            }
            if (depth < 0 || level + 1 < depth) {
                IteratorDir child(i.GetOssClient(), d, i.GetMaxKeys());
                if (Status cs = child.depthWalk(level + 1, depth, fn, stopped); !cs) return cs.error();
                if (stopped) return false;
            }
        }
        return true;
    });
}

Status IteratorDir::RangeDepth(int depth, const std::function<Step(int, const std::string&)>& fn) const {
    bool stopped = false;
    return depthWalk(0, depth, fn, stopped);
}

Status IteratorDir::RangeDepthMust(int depth, const std::function<void(int, const std::string&)>& fn) const {
    return RangeDepth(depth, [&](int level, const std::string& d) -> Step {
        fn(level, d);
        return true;
    });
}

}  // namespace pellwin::oss::core
