#ifndef SIGNALRECORDER_H
#define SIGNALRECORDER_H

// Hears every signal a class declares (beyond QObject's own) of any number
// of objects, connected directly by the objects' meta-objects, and keeps one
// list in the order of emission across all of them, from any thread.

#include <QByteArray>
#include <QMetaMethod>
#include <QObject>
#include <QVariantList>

#include <mutex>
#include <vector>

namespace ostrel_test {

struct Emission {
    const QObject *sender = nullptr;
    QByteArray signal;  // the name, "sig_loginAccepted"
    QVariantList args;
};

class SignalRecorder : public QObject
{
public:
    SignalRecorder() = default;
    explicit SignalRecorder(QObject *object) { record(object); }

    void record(QObject *object);

    std::vector<Emission> emissions() const;
    // The emissions of one signal name, in order.
    std::vector<Emission> of(const QByteArray &signal) const;
    int count(const QByteArray &signal) const { return int(of(signal).size()); }
    void clear();

    // Qt's dispatch for our connections: each slot index stands for one
    // recorded signal.
    int qt_metacall(QMetaObject::Call call, int id, void **args) override;

private:
    struct Heard {
        const QObject *sender;
        QMetaMethod method;
    };

    mutable std::mutex mutex;
    std::vector<Heard> heard;  // written before any connection exists
    std::vector<Emission> list;
};

}  // namespace ostrel_test

#endif  // SIGNALRECORDER_H
