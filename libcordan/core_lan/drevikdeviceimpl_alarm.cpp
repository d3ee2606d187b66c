// Alarms and PTZ. The camera reports motion, alarm-input, human and voice
// alarms; each goes to the channel's callback. Per channel and alarm type a
// timer reports the end of an alarm the camera stops reporting, one interval
// after its last report, and a connection's end reports the end of every
// running alarm. The timers live on AlarmTimerThread; whether each runs is
// kept here under the device's own mutex, so no timer is read from another
// thread.
#include <algorithm>
#include <climits>

#include "core_base/cordanlog.h"
#include "core_common/typehelper.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/alarmtimerthread.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/drevikdevicelog.h"

using namespace drevikdevicelog;

void DrevikDeviceImpl::initAlarmTimers(int channelCount) {
    releaseAlarmTimers();
    AlarmTimerThread& timers = *lanContext().alarms;
    std::vector<AlarmChannel> alarms(static_cast<size_t>(std::max(0, channelCount)));
    for (int channel = 0; channel < static_cast<int>(alarms.size()); ++channel) {
        for (int type = 0; type < kAlarmTypes; ++type) {
            alarms[static_cast<size_t>(channel)].timers[static_cast<size_t>(type)] = timers.add(
                [this, channel, type](uint64_t token) { onAlarmTimerExpired(channel, type, token); });
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    alarms_ = std::move(alarms);
}

void DrevikDeviceImpl::releaseAlarmTimers() {
    std::vector<int> ids;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const AlarmChannel& channel : alarms_) ids.insert(ids.end(), channel.timers.begin(), channel.timers.end());
        alarms_.clear();
    }
    lanContext().alarms->remove(ids);
}

void DrevikDeviceImpl::setAlarmIntervalMs(int intervalMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    alarmIntervalMs_ = std::max(1, intervalMs);
}

WyvRetError DrevikDeviceImpl::registerAlarmCallback(unsigned channel, const WyvAlarmCallback& callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (channel >= alarms_.size()) {
        CORDAN_ERROR(kTag) << QString("reg alarm cb channel %1").arg(channel);
        return InvalidParam;
    }
    alarms_[channel].callback = callback;
    return Success;
}

WyvAlarmCallback DrevikDeviceImpl::getAlarmCallback(unsigned channel) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (channel < alarms_.size()) return alarms_[channel].callback;
    }
    CORDAN_ERROR(kTag) << QString("alarm cb invalid channel %1").arg(channel);
    return {};
}

void DrevikDeviceImpl::handleAlarm(unsigned channel, const char* payload, unsigned length) {
    const WyvAlarmCallback callback = getAlarmCallback(channel);
    if (!callback) return;  // nobody listens: not even parsed
    WyvIPCAlarm alarm;
    alarm.type = -1;
    if (WyvMessageParse::parseAlarm(payload, static_cast<int>(std::min<unsigned>(length, INT_MAX)), alarm) != 0)
        return;
    callback(alarm);
    if (alarm.type < 0 || alarm.type >= kAlarmTypes) return;

    const size_t type = static_cast<size_t>(alarm.type);
    std::lock_guard<std::mutex> lock(mutex_);
    if (channel >= alarms_.size()) return;
    AlarmChannel& state = alarms_[channel];
    // Posted under the lock, so the timer thread sees starts and stops in
    // the order this state saw them.
    if (alarm.status != 0) {
        state.running[type] = true;
        state.armedBy[type] = ++alarmTokens_;
        lanContext().alarms->start(state.timers[type], alarmIntervalMs_, state.armedBy[type]);
    } else {
        state.running[type] = false;
        lanContext().alarms->stop(state.timers[type]);
    }
}

void DrevikDeviceImpl::onAlarmTimerExpired(int channel, int type, uint64_t token) {
    WyvAlarmCallback callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (channel < 0 || static_cast<size_t>(channel) >= alarms_.size()) return;
        AlarmChannel& state = alarms_[static_cast<size_t>(channel)];
        // A stop, an end at a connection loss or a newer start came after the
        // start that armed this expiry: it is stale.
        if (!state.running[static_cast<size_t>(type)] || state.armedBy[static_cast<size_t>(type)] != token) return;
        state.running[static_cast<size_t>(type)] = false;
        callback = state.callback;
    }
    if (callback) callback(WyvIPCAlarm{type, 0});
}

void DrevikDeviceImpl::stopAlarmTimers() {
    struct Ended {
        WyvAlarmCallback callback;
        std::vector<int> types;
    };
    std::vector<Ended> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (AlarmChannel& state : alarms_) {
            Ended channel{state.callback, {}};
            for (int type = 0; type < kAlarmTypes; ++type) {
                if (!state.running[static_cast<size_t>(type)]) continue;
                state.running[static_cast<size_t>(type)] = false;
                lanContext().alarms->stop(state.timers[static_cast<size_t>(type)]);
                channel.types.push_back(type);
            }
            if (!channel.types.empty()) ended.push_back(std::move(channel));
        }
    }
    for (const Ended& channel : ended) {
        if (!channel.callback) continue;
        for (int type : channel.types) channel.callback(WyvIPCAlarm{type, 0});
    }
}

WyvRetError DrevikDeviceImpl::ptzControl(int channel, WyvPtzCommand command, int speed, int preset) {
    mirv_session_s* session = nullptr;
    const WyvRetError open = openCommand(session);
    if (open != Success) return open;
    // The camera's codes cover the commands 0 to 19 of the interface only.
    if (command < PtzStop || command > PtzCommand19) {
        CORDAN_ERROR(kTag) << QString("%1 --> ptz ctrl cmd(%2) out of range").arg(getDebugTitle()).arg(int(command));
        return InvalidParam;
    }
    if (command == PtzCommand19) return Success;

    const uint8_t ch = static_cast<uint8_t>(channel);
    const QString failText = QString("%1 --> ptz ctrl cmd(") + QString::number(int(command)) + ") err(%2)";
    DrevikWriteRequest presetRequest = nullptr;
    switch (command) {
    case PtzAddPreset:
        presetRequest = drevik_ptz_add_preset;
        break;
    case PtzDeletePreset:
        presetRequest = drevik_ptz_delete_preset;
        break;
    case PtzCallPreset:
        presetRequest = drevik_ptz_call_preset;
        break;
    default: {
        uint32_t code = 0;
        TypeHelper::toDrevikPtzCommand(command, code);
        return finishCommand(drevik_ptz_control(session, ch, code, static_cast<uint32_t>(speed)), failText);
    }
    }
    return writeCommand(presetRequest, ch, "build ptz preset err",
                        [&](char* text, int capacity) {
                            return WyvMessageParse::buildPtzPreset(command, preset, text, capacity);
                        },
                        failText);
}
