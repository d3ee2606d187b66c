/*
 * Asks the file manager over D-Bus to show a file, or opens its folder. Without an address or a
 * connection showInFolder falls back at once; otherwise it returns after sending, and the
 * watcher's handler decides. The connection must outlive the function, so it is closed by name in
 * that handler.
 */
#include "ostrel/showinfolder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <atomic>

namespace ostrel::desktop {

namespace {

// A file manager that stays silent this long counts as an error, which leads to the folder.
constexpr int kCallTimeoutMs = 5000;

void openFolderOf(const QString &filePath)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

// A connection of its own per call: the shared session connection would keep
// the first address it saw and stay open for the life of the process.
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("ostrel-showinfolder-%1").arg(++counter);
}

}  // namespace

void showInFolder(const QString &filePath)
{
    if (filePath.isEmpty()) {
        return;
    }
    const QString path = QFileInfo(filePath).absoluteFilePath();
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        openFolderOf(path);
        return;
    }
    const QString name = nextConnectionName();
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        openFolderOf(path);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
    // Captures are copies because the function has returned by then. The watcher has no parent and
    // is inside its own signal, hence deleteLater.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, name, path] {
        const bool failed = watcher->isError();
        watcher->deleteLater();
        QDBusConnection::disconnectFromBus(name);
        if (failed) {
            openFolderOf(path);
        }
    });
}

}  // namespace ostrel::desktop
