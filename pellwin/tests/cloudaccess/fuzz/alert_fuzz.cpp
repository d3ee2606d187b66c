// Alert records as the platform sends them, through the filter and the
// object key.
#include <cstddef>
#include <cstdint>

#include "cloudaccess/cloudaccess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pellwin::cloudaccess::AlertInfo alert;
    if (!alert.ParseFromArray(data, static_cast<int>(size))) return 0;
    const pellwin::Status st = pellwin::cloudaccess::CloudAccess::FilterAlert(alert);
    auto key = pellwin::cloudaccess::CloudAccess::getObjKey(alert);
    if (st.ok() && alert.pstr_size() == 0) __builtin_trap();
    if (key.ok() && key.value().size() < 10) __builtin_trap();
    (void)pellwin::cloudaccess::CloudAccess::GetProvider(alert.pstr_size() ? alert.pstr(0) : "");
    return 0;
}
