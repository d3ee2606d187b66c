#include "core_live/videothrmux/devlivethrsetmanager.h"

#include <QMetaObject>

#include <atomic>
#include <memory>

#include "core_facade/wyvnetdevice.h"
#include "meltralog.h"

namespace {
const char* const kTag = "(dvltsmg)";
}

DevLiveThrSetManager::DevLiveThrSetManager() : QObject(nullptr) {
    worker_.setObjectName(QStringLiteral("DevLiveThrSetManager"));
    // No thread of its own until start(): whichever thread starts it may then
    // pull it over and hand it to the worker.
    moveToThread(nullptr);
}

DevLiveThrSetManager::~DevLiveThrSetManager() { stop(); }

bool DevLiveThrSetManager::start() {
    if (worker_.isRunning()) return true;
    if (thread() == nullptr) moveToThread(QThread::currentThread());
    moveToThread(&worker_);
    connect(&worker_, &QThread::finished, this, &DevLiveThrSetManager::slot_quitAllVideoThreadSets,
            Qt::UniqueConnection);
    worker_.start(QThread::InheritPriority);
    return true;
}

void DevLiveThrSetManager::stop() {
    if (!worker_.isRunning()) return;
    worker_.quit();
    worker_.wait();
}

bool DevLiveThrSetManager::isRunning() const { return worker_.isRunning(); }

PtrDevLiveThrSet DevLiveThrSetManager::newVideoThreadSet(const QSharedPointer<WyvNetDevice>& device,
                                                         WyvTransportProtocol transport) {
    if (device.isNull()) {
        MELTRA_ERROR(kTag) << QStringLiteral("dev is null");
        return {};
    }
    std::lock_guard<std::mutex> guard(lock_);
    PtrDevLiveThrSet set(new DevLiveThrSet());
    if (set->bindDevice(device, transport) != 0) return {};
    setsByDevice_.insert(device.data(), set);
    liveSets_.insert(set);
    return set;
}

PtrDevLiveThrSet DevLiveThrSetManager::getVideoThreadSet(const QSharedPointer<WyvNetDevice>& device) {
    if (device.isNull()) {
        MELTRA_ERROR(kTag) << QStringLiteral("dev is null");
        return {};
    }
    std::lock_guard<std::mutex> guard(lock_);
    return setsByDevice_.value(device.data());
}

QList<PtrDevLiveThrSet> DevLiveThrSetManager::getDevLiveThrs() {
    std::lock_guard<std::mutex> guard(lock_);
    return setsByDevice_.values();
}

void DevLiveThrSetManager::releaseVideoThreadSet(const QSharedPointer<WyvNetDevice>& device) {
    if (device.isNull()) return;
    PtrDevLiveThrSet set;
    {
        std::lock_guard<std::mutex> guard(lock_);
        set = setsByDevice_.take(device.data());
    }
    if (worker_.isRunning()) {
        QMetaObject::invokeMethod(this, "slot_releaseVThreadSet", Qt::QueuedConnection, Q_ARG(PtrDevLiveThrSet, set));
    } else {
        // Without a worker (before start or after stop) nothing would run a
        // queued call, so the caller takes the set down itself.
        slot_releaseVThreadSet(set);
    }
}

void DevLiveThrSetManager::slot_releaseVThreadSet(PtrDevLiveThrSet set) {
    if (set.isNull()) return;
    set->quit();
    set->wait();
    set->unbindDevice();
    std::lock_guard<std::mutex> guard(lock_);
    liveSets_.remove(set);
}

void DevLiveThrSetManager::slot_quitAllVideoThreadSets() {
    QList<PtrDevLiveThrSet> sets;
    {
        std::lock_guard<std::mutex> guard(lock_);
        sets = liveSets_.values();
        liveSets_.clear();
        setsByDevice_.clear();
    }
    // Every thread is asked first, so their time-outs run side by side.
    for (const auto& set : sets) set->quit();
    for (const auto& set : sets) {
        set->wait();
        set->unbindDevice();
    }
    MELTRA_INFO(kTag) << QStringLiteral("all live thread sets down (%1)").arg(sets.size());
    // Give up the finished worker so that a later start() can take the manager again.
    if (QThread::currentThread() == &worker_) moveToThread(nullptr);
}
