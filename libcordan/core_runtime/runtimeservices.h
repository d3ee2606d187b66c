#pragma once
// The runtime's network-monitor, ONVIF and cloud parts. Each is made on
// first use, on the thread that first asks: these objects live on the
// thread that makes them (or can only be moved from it), so making them
// with the runtime would fix them to whichever thread first touched it.
// They are destroyed with the runtime, users before what they use.
#include <memory>
#include <mutex>

class HttpHelper;
class NetworkMonitorHandler;
class OnvifManager;
class OnvifThread;
class QorvNetSDK;
class QorvWebSocket;

class RuntimeServices {
public:
    RuntimeServices();
    ~RuntimeServices();
    RuntimeServices(const RuntimeServices&) = delete;
    RuntimeServices& operator=(const RuntimeServices&) = delete;

    HttpHelper& httpHelper();
    QorvWebSocket& webSocket();
    // Made from this runtime's HTTP helper and web socket.
    QorvNetSDK& qorvSdk();
    OnvifThread& onvifThread();
    OnvifManager& onvifManager();
    NetworkMonitorHandler& networkMonitor();

private:
    template <class T, class Make>
    T& once(std::once_flag& flag, std::unique_ptr<T>& part, Make make);

    // Declared in the order of making; destroyed the other way round.
    std::once_flag httpOnce_, socketOnce_, sdkOnce_, onvifThreadOnce_, onvifManagerOnce_, monitorOnce_;
    std::unique_ptr<HttpHelper> http_;
    std::unique_ptr<QorvWebSocket> socket_;
    std::unique_ptr<QorvNetSDK> sdk_;
    std::unique_ptr<OnvifThread> onvifThread_;
    std::unique_ptr<OnvifManager> onvifManager_;
    std::unique_ptr<NetworkMonitorHandler> monitor_;
};
