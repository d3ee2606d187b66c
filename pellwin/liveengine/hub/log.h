// The engine's log: the owner's logger behind a threshold of the engine's
// own, so the live engine can stay quiet in an agent that logs at debug (or
// speak up in one that does not).
#pragma once

#include <memory>

#include "logs/qelog.h"

namespace pellwin::liveengine::hub {

class Log {
public:
    explicit Log(logs::QELogPtr log, logs::Level min = logs::Level::Debug) : log_(std::move(log)), min_(min) {}

    bool On(logs::Level l) const { return l >= min_; }

    template <typename... A>
    void Debugf(const logs::LogFormat& f, const A&... a) const {
        if (On(logs::Level::Debug)) log_->Debugf(f, a...);
    }
    template <typename... A>
    void Infof(const logs::LogFormat& f, const A&... a) const {
        if (On(logs::Level::Info)) log_->Infof(f, a...);
    }
    template <typename... A>
    void Warnf(const logs::LogFormat& f, const A&... a) const {
        if (On(logs::Level::Warn)) log_->Warnf(f, a...);
    }
    template <typename... A>
    void Errorf(const logs::LogFormat& f, const A&... a) const {
        if (On(logs::Level::Error)) log_->Errorf(f, a...);
    }

private:
    logs::QELogPtr log_;
    logs::Level min_;
};

using LogPtr = std::shared_ptr<const Log>;

inline LogPtr NewLog(logs::QELogPtr log, logs::Level min = logs::Level::Debug) {
    return std::make_shared<const Log>(std::move(log), min);
}

}  // namespace pellwin::liveengine::hub
