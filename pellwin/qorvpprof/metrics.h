// The agent's 25 metric families, each labelled "micro" and "region".
#pragma once

#include <string>
#include <vector>

#include "prometheus/registry.h"

namespace pellwin::qorvpprof {

struct Metrics {
    Metrics();

    prometheus::FamilyPtr procVmrss, tcpCount, udpCount, rpcCount, rpcErrorCount, uptime, usemsMin, usemsAvg,
        usemsMax, procTasklets, localmqState, qemqdState, pushHuawei, pushXiaomi, pushOppo, pushVivo, pushGoogle,
        pushApple, payWeixin, payAli, payStripe, loginWeixin, loginAli, loginGoogle, loginFb;

    // In the order of the table, for registration.
    std::vector<prometheus::FamilyPtr> All() const;
};

}  // namespace pellwin::qorvpprof
