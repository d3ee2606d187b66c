#pragma once
// Catches the error lines that the JSON text code writes while an object of
// this class lives, so tests can check the lines a behaviour must produce.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

class MsgpsLogCapture {
public:
    MsgpsLogCapture() {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        previous() = qInstallMessageHandler(&MsgpsLogCapture::handle);
    }
    ~MsgpsLogCapture() {
        std::lock_guard<std::mutex> lock(mutex());
        qInstallMessageHandler(previous());
    }
    MsgpsLogCapture(const MsgpsLogCapture&) = delete;
    MsgpsLogCapture& operator=(const MsgpsLogCapture&) = delete;

    // Error lines of the tag "(wyvmsgps)", without the tag.
    QStringList errors() const {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        static const QString tag = QStringLiteral("(wyvmsgps) ");
        if (type != QtCriticalMsg || !message.startsWith(tag)) return;
        std::lock_guard<std::mutex> lock(mutex());
        lines().append(message.mid(tag.size()));
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler h = nullptr;
        return h;
    }
};
