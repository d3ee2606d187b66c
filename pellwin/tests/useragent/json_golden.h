// Golden rows of the API units' JSON form: a named message maker and the
// text its message must write, which must also read back to the message.
#pragma once

#include <gtest/gtest.h>

#include <google/protobuf/message.h>

#include <functional>
#include <memory>

#include "pbjson/decode.h"
#include "pbjson/encode.h"

namespace pellwin::useragent {

using MessageMaker = std::function<std::unique_ptr<google::protobuf::Message>()>;

struct JsonRow {
    const char* name;
    MessageMaker make;
    const char* json;
};

template <typename T>
MessageMaker build(std::function<void(T&)> fill = [](T&) {}) {
    return [fill] {
        auto m = std::make_unique<T>();
        fill(*m);
        return m;
    };
}

inline void CheckJsonGolden(const JsonRow& row) {
    auto m = row.make();
    auto j = pbjson::ToJson(*m);
    ASSERT_TRUE(j.ok()) << j.error().text();
    EXPECT_EQ(j.value(), row.json);
    std::unique_ptr<google::protobuf::Message> back(m->New());
    auto st = pbjson::FromJson(j.value(), *back);
    ASSERT_TRUE(st.ok()) << st.error().text();
    EXPECT_EQ(back->SerializeAsString(), m->SerializeAsString());
}

}  // namespace pellwin::useragent
