// AMF0 values both ways, and what a hostile message may not do: claim more
// than it holds, nest past the limit, use markers we do not speak.
#include "liveengine/rtmp/amf0.h"

#include <gtest/gtest.h>

namespace pellwin::liveengine::amf0 {
namespace {

TEST(Amf0, ConnectCommandRoundTrips) {
    std::vector<Value> in = {
        Value::String("connect"), Value::Number(1),
        Value::Object({{"app", Value::String("live")},
                       {"tcUrl", Value::String("rtmp://127.0.0.1:1935/live")},
                       {"fpad", Value::Boolean(false)},
                       {"audioCodecs", Value::Number(3575)}}),
        Value::Null(), Value::Undefined(),
        Value::EcmaArray({{"width", Value::Number(320)}, {"nested", Value::StrictArray({Value::Number(1)})}}),
        Value::String(std::string(70000, 'L')),  // a long string
    };
    Bytes wire = EncodeAll(in);
    auto out = DecodeAll(wire.data(), wire.size());
    ASSERT_TRUE(out.ok()) << out.error().text();
    ASSERT_EQ(out.value().size(), in.size());
    EXPECT_EQ(out.value()[0].Text(), "connect");
    EXPECT_EQ(out.value()[1].number, 1);
    EXPECT_EQ(out.value()[2].Get("app")->Text(), "live");
    EXPECT_EQ(out.value()[2].Get("audioCodecs")->number, 3575);
    EXPECT_FALSE(out.value()[2].Get("fpad")->boolean);
    EXPECT_EQ(out.value()[2].Get("missing"), nullptr);
    EXPECT_EQ(out.value()[3].type, Type::Null);
    EXPECT_EQ(out.value()[4].type, Type::Undefined);
    EXPECT_EQ(out.value()[5].type, Type::EcmaArray);
    EXPECT_EQ(out.value()[5].Get("nested")->items.at(0).number, 1);
    EXPECT_EQ(out.value()[6].Text().size(), 70000u);
    EXPECT_EQ(wire[wire.size() - 70000 - 5], 0x0C) << "long string marker";
}

TEST(Amf0, KnownBytes) {
    // "_result", 1.0, null.
    const Bytes wire = {0x02, 0x00, 0x07, '_', 'r', 'e', 's', 'u', 'l', 't', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x05};
    EXPECT_EQ(EncodeAll({Value::String("_result"), Value::Number(1), Value::Null()}), wire);
}

Bytes nested(int depth) {
    Value v = Value::Number(1);
    for (int i = 0; i < depth; ++i) v = Value::Object({{"k", v}});
    Bytes b;
    Encode(b, v);
    return b;
}

TEST(Amf0, HostileInput) {
    struct Row {
        const char* name;
        Bytes wire;
        const char* error;  // null: decodes
    };
    const Row rows[] = {
        {"a string longer than its message", {0x02, 0x00, 0x10, 'a', 'b'}, "amf0: string longer than its message"},
        {"a long string longer than its message", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a'},
         "amf0: string longer than its message"},
        {"a cut number", {0x00, 0x3F, 0xF0}, "amf0: number longer than its message"},
        {"a strict array claiming 4 billion values", {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x05},
         "amf0: array longer than its message"},
        {"an object without its end", {0x03, 0x00, 0x01, 'a', 0x05}, "amf0: string length longer than its message"},
        {"an unknown marker", {0x11}, "amf0: marker 17 not supported"},
        {"16 deep", nested(16), nullptr},
        {"17 deep", nested(17), "amf0: nesting deeper than 16"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto out = DecodeAll(r.wire.data(), r.wire.size());
        if (!r.error) {
            EXPECT_TRUE(out.ok()) << out.error().text();
            continue;
        }
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.error().text(), r.error);
    }
}

}  // namespace
}  // namespace pellwin::liveengine::amf0
