#ifndef SHAREDINSTANCE_H
#define SHAREDINSTANCE_H

// The one process-wide object of a toolkit class (message box, splash, tip
// windows, busy indicator, CPU sampler), created without parent on first use.
//
// It is deleted from the application object's destructor (a post routine), not
// when the library is unloaded: on Linux the library goes after the
// application object, and a widget can no longer be destroyed then. An object
// that someone else deletes first (a parent it was put under) is forgotten, so
// the next call makes a new one instead of handing out a dangling pointer.

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <mutex>

namespace varnel {

template <typename T>
class SharedInstance
{
public:
    static T *get()
    {
        T *current = self.load(std::memory_order_acquire);
        if (current) {
            return current;
        }
        std::lock_guard<std::mutex> lock(mutex);
        current = self.load(std::memory_order_relaxed);
        if (!current) {
            current = new T;
            QObject::connect(current, &QObject::destroyed, [current] {
                T *expected = current;
                if (self.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) {
                    qRemovePostRoutine(&SharedInstance::destroy);
                }
            });
            self.store(current, std::memory_order_release);
            qAddPostRoutine(&SharedInstance::destroy);
        }
        return current;
    }

private:
    static void destroy() { delete self.exchange(nullptr, std::memory_order_acq_rel); }

    static std::atomic<T *> self;
    static std::mutex mutex;
};

template <typename T>
std::atomic<T *> SharedInstance<T>::self{nullptr};
template <typename T>
std::mutex SharedInstance<T>::mutex;

}  // namespace varnel

#endif  // SHAREDINSTANCE_H
