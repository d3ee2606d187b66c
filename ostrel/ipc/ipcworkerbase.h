#ifndef IPCWORKERBASE_H
#define IPCWORKERBASE_H

// Base of the two command workers: an identifier of its own and the table
// from command value to handler, which a worker fills in its constructor.
// A handler returns 0 when done and -1 when it refused (and logged why).

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QVariant>

#include <functional>

class IPCWorkerBase : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<int(const QVariant &, const QVariant &, const QVariant &)>;

    explicit IPCWorkerBase(QObject *parent = nullptr);

    QByteArray id;  // a new UUID: 32 lower-case hex digits
    QHash<int, Handler> handlers;
};

#endif  // IPCWORKERBASE_H
