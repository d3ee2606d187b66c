/*
 * Writes a bus configuration into a fresh temporary folder, runs dbus-daemon on it as a child
 * process and reads the bus address from the child's standard output. start() has to succeed
 * before address() means anything, and the destructor ends the child.
 */
#include "privatebus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

namespace fake_login1 {

namespace {

// With unix:dir= the daemon picks the socket's name inside the folder itself, so the address is
// known only from what it prints.
QByteArray configFor(const QString &socketDir)
{
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=")
           + socketDir.toUtf8()
           + QByteArrayLiteral(
               "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
}

}  // namespace

PrivateBus::~PrivateBus()
{
    // Members are destroyed after this body, so the daemon has been killed and waited for before
    // its folder is removed.
    if (daemon && daemon->state() != QProcess::NotRunning) {
        daemon->kill();
        daemon->waitForFinished(10000);
    }
}

bool PrivateBus::start(QString *error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        *error = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) {
        *error = QStringLiteral("no temporary folder for the bus");
        return false;
    }
    const QString configPath = dir->filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(configFor(dir->path())) < 0) {
        *error = QStringLiteral("bus configuration not written");
        return false;
    }
    // Closing flushes the buffered text, so the daemon reads a complete configuration.
    config.close();

    daemon = std::make_unique<QProcess>();
    daemon->setProcessChannelMode(QProcess::SeparateChannels);
    // Without forking, the daemon stays the process that QProcess watches and kills. Descriptor 1
    // is standard output, kept apart from the error text used in the failure message.
    daemon->start(program, {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    if (!daemon->waitForStarted(30000)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + daemon->errorString();
        return false;
    }
    // The daemon prints its address once it listens.
    QByteArray out;
    QDeadlineTimer deadline(60000);
    // The address may arrive in pieces, so output is collected up to a newline, the daemon's exit
    // or the deadline, whichever comes first.
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || daemon->state() == QProcess::NotRunning) {
            *error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(daemon->readAllStandardError());
            return false;
        }
        daemon->waitForReadyRead(int(deadline.remainingTime()));
        out += daemon->readAllStandardOutput();
    }
    busAddress = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
    return !busAddress.isEmpty();
}

}  // namespace fake_login1
