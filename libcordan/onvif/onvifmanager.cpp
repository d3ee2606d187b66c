#include "onvif/onvifmanager.h"

#include "onvif/onvifsearch.h"

OnvifManager::OnvifManager() { qRegisterMetaType<OnvifDeviceInfo>("OnvifDeviceInfo"); }

OnvifManager::~OnvifManager() { stop(); }

bool OnvifManager::start() {
    if (thread_.isRunning()) return true;
    if (thread() != &thread_) moveToThread(&thread_);
    connect(&thread_, &QThread::finished, this, &OnvifManager::doFinished, Qt::UniqueConnection);
    thread_.start(QThread::currentThread()->priority());
    return true;
}

void OnvifManager::stop() {
    if (!thread_.isRunning()) return;
    thread_.quit();
    thread_.wait();
}

void OnvifManager::doAddLocalIP(const QString& ip) {
    if (searchers_.contains(ip)) return;
    QSharedPointer<OnvifSearch> searcher(new OnvifSearch);
    connect(searcher.data(), &OnvifSearch::receiveDevice, this, &OnvifManager::onReceiveDevice, Qt::UniqueConnection);
    searchers_.insert(ip, searcher);
}

void OnvifManager::doRemoveLocalIP(const QString& ip) { searchers_.remove(ip); }

bool OnvifManager::doSearch() {
    reported_.clear();
    bool all = true;
    for (auto it = searchers_.begin(); it != searchers_.end(); ++it)
        if (!it.value()->search(it.key())) all = false;
    return all;
}

void OnvifManager::doFinished() {
    searchers_.clear();
    reported_.clear();
}

void OnvifManager::onReceiveDevice(const OnvifDeviceInfo& deviceInfo) {
    if (reported_.contains(deviceInfo.onvifAddr)) return;
    reported_.append(deviceInfo.onvifAddr);
    OnvifDeviceInfo copy = deviceInfo;
    copy.serialNumber = copy.onvifAddr;
    emit sig_deviceSearched(copy);
}
