#pragma once
// The benchmarks' runtime: without the search stages, its front end started
// the way init starts libdrevik and libtolvan, with a Drevik heartbeat long
// enough that no beat falls inside a measurement.
#include "core_lan/wyvlannetsdkimpl.h"
#include "core_runtime/cordanruntime.h"

inline CordanRuntime& benchRuntime() {
    static CordanRuntime* const runtime = [] {
        CordanRuntime::Options options;
        options.searchStages = false;
        return new CordanRuntime(std::move(options));
    }();
    return *runtime;
}

inline WyvLanNetSdkImpl& benchSdk() { return benchRuntime().lanSdk(); }

inline WyvRetError startBenchFrontEnd() { return benchSdk().init(nullptr, 128, 1, 10, 5, 0, 60, 3, 0); }
