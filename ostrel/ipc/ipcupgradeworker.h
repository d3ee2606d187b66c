#ifndef IPCUPGRADEWORKER_H
#define IPCUPGRADEWORKER_H

// The firmware upgrade of one device, on a thread of its own: uploads the
// checked image through the device library and turns every step it reports
// into a status line on the hub (IPCEvent::sig_cmdResult), then says whether
// it worked. One object per device and upgrade; never reused.

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class WyvNetDevice;

class IPCUpgradeWorker : public QObject
{
    Q_OBJECT

public:
    IPCUpgradeWorker() = default;

    void setDevice(const QSharedPointer<WyvNetDevice> &dev) { device = dev; }

    // The status line of a reported step: its text and level (2 a failed
    // step, else 0); an unknown step gives an empty text at level 0.
    static QString stepText(int step, unsigned percent, int *level);

signals:
    void sig_upgradeFirewareDone(bool result);

public slots:
    void slot_upgradeFile(QByteArray ba, int reset, int reboot, int no_check_odm);

private:
    QSharedPointer<WyvNetDevice> device;
};

#endif  // IPCUPGRADEWORKER_H
