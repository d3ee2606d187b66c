// Result<T>: a value, an Error, or, where a reader fails part-way, both (the
// value as far as it was built, and the error). Result<void> is the form of
// operations that only succeed or fail.
#pragma once

#include <cassert>
#include <optional>
#include <utility>

#include "baselib/common/error.h"

namespace pellwin {

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
    Result(Error error) : error_(std::move(error)) {}  // NOLINT
    // A partial value together with the failure that stopped it.
    Result(T value, Error error) : value_(std::move(value)), error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    bool hasValue() const { return value_.has_value(); }

    T& value() & {
        assert(value_);
        return *value_;
    }
    const T& value() const& {
        assert(value_);
        return *value_;
    }
    T&& value() && {
        assert(value_);
        return std::move(*value_);
    }
    // The value, moved out; empty optional when there is none.
    std::optional<T> takeValue() { return std::move(value_); }

    const Error& error() const {
        assert(error_);
        return *error_;
    }

private:
    std::optional<T> value_;
    std::optional<Error> error_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}  // NOLINT

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const {
        assert(error_);
        return *error_;
    }

private:
    std::optional<Error> error_;
};

using Status = Result<void>;

inline Status Ok() { return Status(); }

}  // namespace pellwin
