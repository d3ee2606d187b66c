#include "qorvpprof/periodic.h"

#include "logs/qelog.h"

namespace pellwin::qorvpprof {

Periodic::Periodic(ClockPtr clock, std::chrono::milliseconds period, std::function<void()> job)
    : clock_(std::move(clock)), period_(period), job_(std::move(job)) {
    thread_ = std::thread([this] { run(); });
}

Periodic::~Periodic() { Stop(); }

void Periodic::Stop() {
    stopped_.store(true);
    clock_->Wake();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Periodic::run() {
    while (clock_->WaitUntil(clock_->Now() + period_, [this] { return stopped_.load(); })) {
        // A failing job must not end the timer: the report and the metrics
        // go on for the life of the agent.
        try {
            job_();
        } catch (const std::exception& e) {
            logs::DefaultLog()->Errorf("qorvpprof, periodic job: %s.", std::string(e.what()));
        }
        runs_.fetch_add(1);
    }
}

}  // namespace pellwin::qorvpprof
