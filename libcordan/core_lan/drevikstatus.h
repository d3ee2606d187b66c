#pragma once
// The connection status of a libdrevik result or loss code. The library
// hands its codes over as int; one outside what its enumeration can hold
// (0 to 255) would be no valid argument of TypeHelper::transformV2, so it
// gives "any other failure" here, with TypeHelper's warning.
#include <QtGlobal>

#include "core_common/typehelper.h"

inline WyvChannelStatus drevikChannelStatus(int code) {
    WyvChannelStatus status = UnknownStatus;
    if (code < 0 || code > 255) {
        qWarning("status = %d", code);
        return status;
    }
    TypeHelper::transformV2(static_cast<mirv_ret_code_e>(code), status);
    return status;
}
