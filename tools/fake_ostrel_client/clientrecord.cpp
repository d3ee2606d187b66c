#include "clientrecord.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace FakeOstrelClient {

QString controlPath(const QString &appDir)
{
    return appDir + QStringLiteral("/fake_ostrel_client.control");
}

QString recordPath(const QString &appDir)
{
    return appDir + QStringLiteral("/fake_ostrel_client.record");
}

bool install(const QString &fakeProgram, const QString &appDir)
{
    const QString target = appDir + QStringLiteral("/Ostrel");
    QFile::remove(target);
    return QFile::copy(fakeProgram, target) &&
           QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                             QFileDevice::ReadOther | QFileDevice::ExeOther);
}

bool writeControl(const QString &appDir, const QStringList &runs)
{
    QFile file(controlPath(appDir));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray content = runs.join(QLatin1Char('\n')).toUtf8() + '\n';
    return file.write(content) == content.size();
}

QList<Event> events(const QString &appDir)
{
    QList<Event> result;
    QFile file(recordPath(appDir));
    if (!file.open(QIODevice::ReadOnly)) {
        return result;
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeLast();  // empty, or a line still being written
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2) {
            continue;
        }
        Event event;
        event.pid = fields.at(0).toLongLong();
        event.kind = QString::fromLatin1(fields.at(1));
        event.data = fields.size() > 2 ? QByteArray::fromHex(fields.at(2)) : QByteArray();
        result.append(event);
    }
    return result;
}

QList<Event> eventsOf(const QString &appDir, const QString &kind, qint64 pid)
{
    QList<Event> result;
    for (const Event &event : events(appDir)) {
        if (event.kind == kind && (pid == 0 || event.pid == pid)) {
            result.append(event);
        }
    }
    return result;
}

QList<Start> starts(const QString &appDir)
{
    // A start counts once its token line follows, so a reader never sees a
    // start whose token is still being written.
    QList<Start> result;
    Start pending;
    for (const Event &event : events(appDir)) {
        if (event.kind == QLatin1String("start")) {
            pending = Start();
            pending.pid = event.pid;
            pending.args = QString::fromUtf8(event.data).split(QLatin1Char('\n'));
        } else if ((event.kind == QLatin1String("token") || event.kind == QLatin1String("no-token")) &&
                   pending.pid == event.pid) {
            pending.hasToken = event.kind == QLatin1String("token");
            pending.token = event.data;
            result.append(pending);
            pending = Start();
        }
    }
    return result;
}

QByteArray received(const QString &appDir, qint64 pid)
{
    QByteArray bytes;
    for (const Event &event : eventsOf(appDir, QStringLiteral("received"), pid)) {
        bytes += event.data;
    }
    return bytes;
}

QList<QByteArray> answers(const QString &appDir, qint64 pid, const QByteArray &request)
{
    QList<QByteArray> result;
    for (const Event &event : eventsOf(appDir, QStringLiteral("answer"), pid)) {
        const int newline = event.data.indexOf('\n');
        if (newline >= 0 && event.data.left(newline) == request) {
            result.append(event.data.mid(newline + 1));
        }
    }
    return result;
}

void append(const QString &appDir, const QString &kind, const QByteArray &data)
{
    QByteArray line = QByteArray::number(static_cast<qint64>(::getpid())) + ' ' + kind.toLatin1();
    if (!data.isEmpty()) {
        line += ' ' + data.toHex();
    }
    line += '\n';
    const QByteArray path = QFile::encodeName(recordPath(appDir));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    ssize_t written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    (void)written;
    ::close(fd);
}

QString controlLineForNextStart(const QString &appDir)
{
    QFile file(controlPath(appDir));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) {
        lines.removeLast();
    }
    if (lines.isEmpty()) {
        return QString();
    }
    const int index = eventsOf(appDir, QStringLiteral("start")).size();
    return lines.at(qMin(index, lines.size() - 1));
}

}  // namespace FakeOstrelClient
