#pragma once
// Qt for the ONVIF tests: one application object and a wait that keeps the
// event loop running until a condition holds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace onvif_test {

inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "onvif_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Runs the event loop until `pred` holds or `ms` have passed; whether it holds.
inline bool waitFor(const std::function<bool()>& pred, int ms = 10000) {
    app();
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace onvif_test
