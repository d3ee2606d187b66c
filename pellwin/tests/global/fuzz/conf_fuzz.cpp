// Configuration texts through the record readers: the whole file, the same
// bytes as private_config of a valid outer record, and listener addresses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/global/conf.h"
#include "jsonrecord/jsonrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    const std::string text(reinterpret_cast<const char*>(data), size);
    svc::MSConfig outer;
    if (jsonrecord::Decode(text, outer).ok()) {
        (void)outer.ToJsonFormat();
        for (const auto& l : outer.Listen) (void)l.GetUrinfo();
    }
    global::PrivateConfig priv;
    if (jsonrecord::Decode(R"({"private_config": )" + text + "}", outer).ok())
        (void)jsonrecord::Decode(outer.PrivateConfig.text, priv);
    global::setConfDefault(priv);
    svc::LisConf l;
    l.Uri = text;
    (void)l.GetUrinfo();
    return 0;
}
