// The storage provider of a configuration: 1 "ali", 2 "aws" (no client), 3 "tx".
#pragma once

#include <cstdint>
#include <string>

namespace pellwin::oss::core {

class OssType {
public:
    static constexpr int64_t Ali = 1;
    static constexpr int64_t Aws = 2;
    static constexpr int64_t Tx = 3;

    constexpr OssType(int64_t v = 0) : v_(v) {}  // NOLINT: a number on the wire
    std::string String() const;
    bool IsValid() const { return String() != "unknown"; }
    int32_t Int32() const { return static_cast<int32_t>(v_); }
    int64_t Int64() const { return v_; }
    bool operator==(OssType o) const { return v_ == o.v_; }
    bool operator!=(OssType o) const { return v_ != o.v_; }
    bool operator<(OssType o) const { return v_ < o.v_; }

private:
    int64_t v_;
};

}  // namespace pellwin::oss::core
