#pragma once
// The agent's default log at Info and above, its lines dropped, for as long
// as the value lives: a route and its baseline pay the same for logging.
#include <memory>
#include <string>

#include "logs/qelog.h"
#include "logs/sink.h"

namespace ostrel::bench {

class QuietLog {
public:
    QuietLog() : previous_(pellwin::logs::DefaultLog()) {
        auto log = pellwin::logs::NewLogToSink(std::make_shared<Dropped>(), pellwin::logs::Encoding::Json, false);
        log->SetLevel(pellwin::logs::Level::Info);
        pellwin::logs::SetDefaultLog(log);
    }
    ~QuietLog() { pellwin::logs::SetDefaultLog(previous_); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    class Dropped : public pellwin::logs::Sink {
    public:
        void WriteLine(const std::string&) override {}
    };
    pellwin::logs::QELogPtr previous_;
};

}  // namespace ostrel::bench
