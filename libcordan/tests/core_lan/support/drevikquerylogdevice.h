#pragma once
// A Drevik device with its request-log functions open, so queries can be
// pending (and waited on) without a session or a waiting query.
#include "core_lan/drevikdeviceimpl.h"

class QueryLogDevice : public DrevikDeviceImpl {
public:
    using DrevikDeviceImpl::DrevikDeviceImpl;
    using DrevikDeviceImpl::createVodQryDayReqLog;
    using DrevikDeviceImpl::createVodQryMonthReqLog;
    using DrevikDeviceImpl::releaseVodQryDayReqLog;
    using DrevikDeviceImpl::releaseVodQryMonthReqLog;
    using DrevikDeviceImpl::waitVodQryDayResult;
    using DrevikDeviceImpl::waitVodQryMonthResult;
};
