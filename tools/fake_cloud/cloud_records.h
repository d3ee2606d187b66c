#pragma once
// What the fake cloud knows (countries, regions, devices) and the records
// and scripts it shares with the other fake services.
#include <cstdint>
#include <optional>
#include <string>

#include "fake_http/http_records.h"

namespace fake_cloud {

using fake_http::Clock;
using fake_http::Headers;
using fake_http::HttpRecord;
using fake_http::JsonDoc;
using fake_http::ReplyMode;
using fake_http::RouteScript;

struct Country {
    int num = 0;  // calling code
    std::string code;
    std::string cnName, enName;
    std::string cnIdx, enIdx;
};

struct Domain {
    int isDefault = 0;
    int num = 0;
    std::string code;
    std::string apiGw, iotGw, glbs;
};

struct Device {
    std::string did;
    std::string name;
    std::string mcode;
    std::optional<int64_t> online;  // data point 19; none: the device has no such point
    int dpDelayMs = 0;              // delay of its dpget answer
    bool dpIdAsDouble = false;      // writes "dp_id" as 19.0
};

}  // namespace fake_cloud
