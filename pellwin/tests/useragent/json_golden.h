// Golden rows of the API JSON form: a row makes a record, names the body it
// writes, and the body must read back to the same record.
#pragma once

#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "pbjson/decode.h"
#include "pbjson/encode.h"

namespace pellwin::useragent {

using MessageMaker = std::function<std::unique_ptr<google::protobuf::Message>()>;

struct JsonGolden {
    const char* name;
    MessageMaker make;
    std::string json;
};

// A maker of a T filled by `fill`.
template <typename T>
MessageMaker build(std::function<void(T&)> fill = [](T&) {}) {
    return [fill] {
        auto m = std::make_unique<T>();
        fill(*m);
        return m;
    };
}

inline void ExpectJsonGolden(const JsonGolden& row) {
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
