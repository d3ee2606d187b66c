#include "oss/core/settings.h"

#include <mutex>

namespace pellwin::oss::core {
namespace {

std::mutex& settingsMutex() {
    static std::mutex mu;
    return mu;
}

StorageSettings& current() {
    static StorageSettings s;
    return s;
}

}  // namespace

void SetStorageSettings(const StorageSettings& s) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    current() = s;
}

StorageSettings GetStorageSettings() {
    std::lock_guard<std::mutex> lock(settingsMutex());
    return current();
}

}  // namespace pellwin::oss::core
