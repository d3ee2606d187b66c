/*
 * Connects signals by index and rebuilds the emissions in qt_metacall(). The position of a signal
 * in the heard list is also its slot number, so entries are appended and never removed; clear()
 * empties the emission list alone and recording goes on.
 */
#include "signalrecorder.h"

namespace ostrel_test {

void SignalRecorder::record(QObject *object)
{
    const QMetaObject *meta = object->metaObject();
    // QObject::qt_metacall() takes this same count off the id, so the third signal recorded,
    // connected as slotBase + 2, comes back as 2.
    const int slotBase = metaObject()->methodCount();
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal) {
            continue;
        }
        int slot = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            slot = int(heard.size());
            heard.push_back({object, method});
        }
        QMetaObject::connect(object, i, this, slotBase + slot, Qt::DirectConnection);
    }
}

int SignalRecorder::qt_metacall(QMetaObject::Call call, int id, void **args)
{
    id = QObject::qt_metacall(call, id, args);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod) {
        return id;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (id >= int(heard.size())) {
        return -1;
    }
    const Heard &source = heard[size_t(id)];
    Emission emission;
    emission.sender = source.sender;
    emission.signal = source.method.name();
    for (int i = 0; i < source.method.parameterCount(); ++i) {
        // args[0] is reserved for the return value, so parameter 0 is read from args[1].
        emission.args << QVariant(source.method.parameterType(i), args[i + 1]);
    }
    list.push_back(emission);
    return -1;
}

std::vector<Emission> SignalRecorder::emissions() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return list;
}

std::vector<Emission> SignalRecorder::of(const QByteArray &signal) const
{
    std::vector<Emission> out;
    // Works on a copy, so the mutex is not held while filtering.
    for (const Emission &emission : emissions()) {
        if (emission.signal == signal) {
            out.push_back(emission);
        }
    }
    return out;
}

void SignalRecorder::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    list.clear();
}

}  // namespace ostrel_test
