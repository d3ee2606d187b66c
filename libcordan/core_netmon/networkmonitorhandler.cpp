#include "core_netmon/networkmonitorhandler.h"

#include <QMetaObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "core_base/cordanlog.h"
#include "onvif/onvifmanager.h"

namespace {

const char* const kTag = "(nwmnthd)";

QString text(const std::string& s) { return QString::fromStdString(s); }
QString named(const NetAdapter& a) { return QStringLiteral("%1 : [%2]").arg(text(a.name), text(a.description)); }

bool isStarted(int result) { return result == DREVIK_SADP_RET_SUCCESS || result == DREVIK_SADP_RET_ALREADY; }

void post(QObject* receiver, const char* slot) { QMetaObject::invokeMethod(receiver, slot, Qt::QueuedConnection); }

void post(QObject* receiver, const char* slot, bool immediately) {
    QMetaObject::invokeMethod(receiver, slot, Qt::QueuedConnection, Q_ARG(bool, immediately));
}

// Copies `from` into a field of `size` bytes: at most size - 1 bytes and a zero.
void copyText(char* field, size_t size, const std::string& from) {
    const size_t n = std::min(from.size(), size - 1);
    std::memcpy(field, from.data(), n);
    field[n] = '\0';
}

void ensureRunning(QTimer* timer) {
    if (timer && !timer->isActive()) timer->start();
}

void ensureStopped(QTimer* timer) {
    if (timer && timer->isActive()) timer->stop();
}

// After a retry step: the timer stops once every adapter is served, else it
// keeps ticking.
void settle(QTimer* timer, bool allDone) {
    if (allDone)
        ensureStopped(timer);
    else
        ensureRunning(timer);
}

}  // namespace

NetworkMonitorHandler::NetworkMonitorHandler(OnvifManager* onvif) : onvif_(onvif) {}

NetworkMonitorHandler::~NetworkMonitorHandler() { stop(); }

int NetworkMonitorHandler::flags() const { return searchFlags_; }

OnvifManager* NetworkMonitorHandler::onvif() const { return onvif_ ? onvif_ : OnvifManager::Instance(); }

template <class Change>
void NetworkMonitorHandler::update(const std::string& name, Change change) {
    std::lock_guard<std::mutex> lock(tableMutex_);
    const auto it = table_.find(name);
    if (it != table_.end()) change(it->second);
}

void NetworkMonitorHandler::postOnvif(const char* slot, const std::string& ip) {
    QMetaObject::invokeMethod(onvif(), slot, Qt::QueuedConnection, Q_ARG(QString, text(ip)));
}

void NetworkMonitorHandler::setAdapterListing(NetworkMonitor::ListFunction list) {
    std::lock_guard<std::mutex> lock(tableMutex_);
    listing_ = list ? list : netadapters_list;
}

std::vector<NetAdapterState> NetworkMonitorHandler::adapterStates() const {
    std::lock_guard<std::mutex> lock(tableMutex_);
    std::vector<NetAdapterState> out;
    for (const auto& entry : table_) out.push_back(entry.second);
    return out;
}

bool NetworkMonitorHandler::start(int flags, drevik_sadp_msg_callback msgCallback, mirv_log_callback logCallback) {
    searchFlags_ = flags;
    drevik_sadp_init_param_s param{};
    param.log_cb = logCallback;
    param.msg_cb = msgCallback;
    param.get_nic_info = &NetworkMonitorHandler::MIRV_GET_NIC_INFO_FUNC;
    drevik_sadp_init(&param);

    if (thread_.isRunning()) return true;
    home_ = QThread::currentThread();
    if (thread() != &thread_) moveToThread(&thread_);
    connect(&thread_, &QThread::started, this, &NetworkMonitorHandler::started, Qt::UniqueConnection);
    connect(&thread_, &QThread::finished, this, &NetworkMonitorHandler::finished, Qt::UniqueConnection);
    thread_.start(QThread::currentThread()->priority());
    return true;
}

void NetworkMonitorHandler::stop() {
    if (!thread_.isRunning()) return;
    thread_.quit();
    thread_.wait();
}

void NetworkMonitorHandler::started() {
    bcTimer_ = new QTimer(this);
    bcTimer_->setInterval(kRetryMs);
    connect(bcTimer_, &QTimer::timeout, this, &NetworkMonitorHandler::onSadpStartBCTimeout);
    onvifTimer_ = new QTimer(this);
    onvifTimer_->setInterval(kRetryMs);
    connect(onvifTimer_, &QTimer::timeout, this, &NetworkMonitorHandler::onStartOnvifTimeout);
    if (flags() & kOnvifSearch) onvif()->start();

    NetworkMonitor::ListFunction list = nullptr;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        list = listing_;
    }
    auto created = std::make_shared<NetworkMonitor>([this](bool immediately) { onNetworkChange(immediately); }, list);
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        monitor_ = created;
    }
    created->checkNow();
}

void NetworkMonitorHandler::finished() {
    delete bcTimer_;
    bcTimer_ = nullptr;
    delete onvifTimer_;
    onvifTimer_ = nullptr;
    if (flags() & kOnvifSearch) onvif()->stop();
    std::shared_ptr<NetworkMonitor> dropped;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        dropped.swap(monitor_);
    }
    // Joins the watcher; a notification under way ends first.
    dropped.reset();
    // Back to the thread that started it, so that a later start can move it again.
    if (home_) moveToThread(home_);
}

void NetworkMonitorHandler::refresh() {
    NetworkMonitor* current = nullptr;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        for (auto& entry : table_) entry.second.present = false;
        current = monitor_.get();
    }
    // The monitor lives until its watcher has ended, and the first check runs
    // while it is held, so it outlives every notification.
    std::vector<NetAdapter> adapters;
    if (!current || current->getNetworkConnections(adapters) != 0) return;
    std::lock_guard<std::mutex> lock(tableMutex_);
    for (const NetAdapter& a : adapters) {
        NetAdapterState& state = table_[a.name];
        state.adapter = a;
        state.present = true;
    }
}

void NetworkMonitorHandler::NETWORK_CONNECTION_CHANGED_CALLBACK(bool immediately) {
    Instance()->onNetworkChange(immediately);
}

void NetworkMonitorHandler::onNetworkChange(bool immediately) {
    std::lock_guard<std::mutex> serial(changeMutex_);
    const int flags = searchFlags_;
    refresh();
    for (const NetAdapterState& state : adapterStates()) {
        const NetAdapter& a = state.adapter;
        if (state.present) {
            if ((flags & kRawSearch) && !state.snifferStarted) {
                CORDAN_INFO(kTag) << QStringLiteral("v2 start sniffer ") + named(a);
                const int result = drevik_sadp_start(DREVIK_SADP_TYPE_RAW, a.name.c_str());
                if (!isStarted(result)) CORDAN_ERROR(kTag) << QStringLiteral("v2 start sniffer ret = %1").arg(result);
                update(a.name, [&](NetAdapterState& s) { s.snifferStarted = isStarted(result); });
            }
            if (flags & kUdpSearch) {
                const bool addressKept = std::any_of(a.ipList.begin(), a.ipList.end(),
                                                     [&](const auto& ip) { return ip.first == state.sadpIp; });
                if (state.bcStarted && !addressKept) {
                    CORDAN_INFO(kTag) << QStringLiteral("v2 stop bc");
                    post(this, "onSadpStopBC");
                    drevik_sadp_stop(DREVIK_SADP_TYPE_UDP, a.name.c_str());
                    update(a.name, [](NetAdapterState& s) { s.bcStarted = false; });
                    post(this, "onSadpStartBC", immediately);
                } else if (!state.bcStarted) {
                    post(this, "onSadpStartBC", immediately);
                }
            }
            if ((flags & kOnvifSearch) && !state.onvifStarted) post(this, "onStartOnvif", immediately);
            continue;
        }
        if ((flags & kRawSearch) && state.snifferStarted) {
            CORDAN_INFO(kTag) << QStringLiteral("v2 stop sniffer ") + named(a);
            drevik_sadp_stop(DREVIK_SADP_TYPE_RAW, a.name.c_str());
            update(a.name, [](NetAdapterState& s) { s.snifferStarted = false; });
        }
        if ((flags & kUdpSearch) && state.bcStarted) {
            CORDAN_INFO(kTag) << QStringLiteral("v2 stop bc ") + named(a);
            post(this, "onSadpStopBC");
            drevik_sadp_stop(DREVIK_SADP_TYPE_UDP, a.name.c_str());
            update(a.name, [](NetAdapterState& s) { s.bcStarted = false; });
        }
        if ((flags & kOnvifSearch) && state.onvifStarted) {
            post(this, "onStopOnvif");
            for (const std::string& ip : state.onvifIps) postOnvif("doRemoveLocalIP", ip);
            update(a.name, [](NetAdapterState& s) {
                s.onvifStarted = false;
                s.onvifIps.clear();
            });
        }
    }
}

void NetworkMonitorHandler::onSadpStartBC(bool immediately) {
    if (immediately)
        onSadpStartBCTimeout();
    else
        ensureRunning(bcTimer_);
}

void NetworkMonitorHandler::onSadpStopBC() { ensureStopped(bcTimer_); }

void NetworkMonitorHandler::onSadpStartBCTimeout() {
    bool allDone = true;
    for (const NetAdapterState& state : adapterStates()) {
        if (!state.present || !(flags() & kUdpSearch) || state.bcStarted) continue;
        const NetAdapter& a = state.adapter;
        if (!isIPAddressValid(a)) {
            allDone = false;
            continue;
        }
        CORDAN_INFO(kTag) << QStringLiteral("v2 start bc ") + named(a);
        const int result = drevik_sadp_start(DREVIK_SADP_TYPE_UDP, a.name.c_str());
        if (!isStarted(result)) {
            CORDAN_ERROR(kTag) << QStringLiteral("v2 start bc err %1").arg(result);
            allDone = false;
        }
        update(a.name, [&](NetAdapterState& s) { s.bcStarted = isStarted(result); });
    }
    settle(bcTimer_, allDone);
}

void NetworkMonitorHandler::onStartOnvif(bool immediately) {
    if (immediately)
        onStartOnvifTimeout();
    else
        ensureRunning(onvifTimer_);
}

void NetworkMonitorHandler::onStopOnvif() { ensureStopped(onvifTimer_); }

void NetworkMonitorHandler::onStartOnvifTimeout() {
    bool allDone = true;
    for (const NetAdapterState& state : adapterStates()) {
        if (!state.present || !(flags() & kOnvifSearch) || state.onvifStarted) continue;
        if (!isIPAddressValid(state.adapter)) {
            allDone = false;
            continue;
        }
        for (const auto& ip : state.adapter.ipList) {
            postOnvif("doAddLocalIP", ip.first);
            update(state.adapter.name, [&](NetAdapterState& s) {
                s.onvifIps.push_back(ip.first);
                s.onvifStarted = true;
            });
        }
    }
    settle(onvifTimer_, allDone);
}

bool NetworkMonitorHandler::isIPAddressValid(const NetAdapter& adapter) {
    for (const auto& ip : adapter.ipList) {
        CORDAN_DEBUG(kTag) << QStringLiteral("valid ip addr : ") + text(ip.first);
        if (!ip.first.empty() && ip.first != "0.0.0.0") return true;
    }
    return false;
}

int NetworkMonitorHandler::MIRV_GET_NIC_INFO_FUNC(const char* iface, mirv_nic_info_s* info) {
    return Instance()->nicInfo(iface, info);
}

int NetworkMonitorHandler::nicInfo(const char* iface, mirv_nic_info_s* info) {
    if (!info) {
        qCritical("%s MIRV_GET_NIC_INFO_FUNC without info", kTag);
        return DREVIK_SADP_RET_INVALID_PARAM;
    }
    if (!iface) return DREVIK_SADP_RET_NOTHING_SENT;
    std::lock_guard<std::mutex> lock(tableMutex_);
    const auto it = table_.find(iface);
    if (it == table_.end()) return DREVIK_SADP_RET_NOTHING_SENT;
    NetAdapterState& state = it->second;
    const NetAdapter& a = state.adapter;
    const std::string ip = a.ipList.empty() ? std::string() : a.ipList.front().first;
    const std::string mask = a.ipList.empty() ? std::string() : a.ipList.front().second;
    const std::string gateway = a.gatewayList.empty() ? std::string() : a.gatewayList.front().first;
    copyText(info->ip, sizeof info->ip, ip);
    copyText(info->netmask, sizeof info->netmask, mask);
    copyText(info->gateway, sizeof info->gateway, gateway);
    std::memcpy(info->mac, a.mac, std::min<size_t>(a.macLen, sizeof info->mac));
    state.sadpIp = ip;
    return DREVIK_SADP_RET_SUCCESS;
}
