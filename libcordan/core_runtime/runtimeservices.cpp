#include "core_runtime/runtimeservices.h"

#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/qorv/qorvwebsocket.h"
#include "core_cloud/web/httphelper.h"
#include "core_netmon/networkmonitorhandler.h"
#include "onvif/onvifmanager.h"
#include "onvif/onvifthread.h"

RuntimeServices::RuntimeServices() = default;

RuntimeServices::~RuntimeServices() {
    monitor_.reset();
    onvifManager_.reset();
    onvifThread_.reset();
    sdk_.reset();
    socket_.reset();
    http_.reset();
}

template <class T, class Make>
T& RuntimeServices::once(std::once_flag& flag, std::unique_ptr<T>& part, Make make) {
    std::call_once(flag, [&] { part.reset(make()); });
    return *part;
}

HttpHelper& RuntimeServices::httpHelper() {
    return once(httpOnce_, http_, [] { return new HttpHelper; });
}

QorvWebSocket& RuntimeServices::webSocket() {
    return once(socketOnce_, socket_, [] { return new QorvWebSocket; });
}

QorvNetSDK& RuntimeServices::qorvSdk() {
    return once(sdkOnce_, sdk_, [this] { return new QorvNetSDK(&httpHelper(), &webSocket()); });
}

OnvifThread& RuntimeServices::onvifThread() {
    return once(onvifThreadOnce_, onvifThread_, [] { return new OnvifThread; });
}

OnvifManager& RuntimeServices::onvifManager() {
    return once(onvifManagerOnce_, onvifManager_, [] { return new OnvifManager; });
}

NetworkMonitorHandler& RuntimeServices::networkMonitor() {
    // No manager handed in: the handler asks for the ONVIF manager where it
    // needs it, so the manager is made on the thread that starts it.
    return once(monitorOnce_, monitor_, [] { return new NetworkMonitorHandler(nullptr); });
}
