#pragma once
// Collects the messages of Qt's own channels (qCritical, qWarning, ...) for
// the lifetime of the object, for the few checks the library reports there
// instead of its log category.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace meltra_test {

class QtMessageCapture {
public:
    QtMessageCapture();
    ~QtMessageCapture();
    QtMessageCapture(const QtMessageCapture&) = delete;
    QtMessageCapture& operator=(const QtMessageCapture&) = delete;

    // Messages of one type, in order.
    QStringList messages(QtMsgType type) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable std::mutex mutex_;
    QList<QPair<QtMsgType, QString>> messages_;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace meltra_test
