/*
 * Diverts Qt's messages into a list while the object lives. Qt takes a plain function as handler,
 * so the static one finds its object through a single atomic pointer, which allows one capture at
 * a time.
 */
#include "support/qtmessagecapture.h"

#include <atomic>

namespace meltra_test {

namespace {
std::atomic<QtMessageCapture*> active{nullptr};
}

QtMessageCapture::QtMessageCapture() {
    // Set before the handler goes in, so that the first message already finds its object.
    active = this;
    previous_ = qInstallMessageHandler(&QtMessageCapture::handle);
}

QtMessageCapture::~QtMessageCapture() {
    qInstallMessageHandler(previous_);
    active = nullptr;
}

QStringList QtMessageCapture::messages(QtMsgType type) const {
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList out;
    for (const auto& m : messages_)
        if (m.first == type) out << m.second;
    return out;
}

void QtMessageCapture::handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    QtMessageCapture* self = active;
    if (self == nullptr) return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->messages_.append({type, message});
}

}  // namespace meltra_test
