#ifndef FRMVOD_TESTING_H
#define FRMVOD_TESTING_H

// Shared by the playback page's tests: the page with its state open, devices
// in the added table announced through the worker hub, and the answers the
// worker would post.

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <vector>

#include "core_facade/wyvnetdevice.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "scripted_device/scripteddevice.h"
#include "support/devicehandles.h"
#include "timebarplot.h"
#include "ui/frmvod/frmvod.h"
#include "ui/frmvod/frmvodform.h"
#include "ui/frmvod/frmvodvideo.h"
#include "wyvcalendarwidget.h"

namespace frmvod_test {

class OpenPage : public FrmVod
{
public:
    using FrmVod::calendar;
    using FrmVod::currentSn;
    using FrmVod::dayQueryId;
    using FrmVod::fragments;
    using FrmVod::getCheckedDevice;
    using FrmVod::lastBarEnd;
    using FrmVod::monthQueryId;
    using FrmVod::pendingSeek;
    using FrmVod::playing;
    using FrmVod::queryDay;
    using FrmVod::ui;
    using FrmVod::vodDownload;
    using FrmVod::vodVideo;
    using FrmVod::FrmVod;

    QTreeWidgetItem *item(const QString &sn) const { return findDeviceItem(sn); }
    QTreeWidgetItem *group(const QString &name) const
    {
        QTreeWidgetItem *top = topItem();
        for (int g = 0; top != nullptr && g < top->childCount(); ++g) {
            if (top->child(g)->text(0) == name) {
                return top->child(g);
            }
        }
        return nullptr;
    }
    void check(const QString &sn, bool on) { item(sn)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }
};

// Devices in the added table and announced to the page; all gone again at
// the end of the test.
class Devices
{
public:
    ~Devices()
    {
        for (const QString &sn : added) {
            IPCHelper::removeAddedDevice(sn);
        }
    }

    ScriptedDevice *add(const QString &sn, const QString &group = QStringLiteral("Default"), bool online = true,
                        const QString &alias = QString())
    {
        ostrel_test::DeviceFields fields;
        fields.sn = sn;
        fields.group = group;
        fields.alias = alias;
        fields.playback = true;
        const QSharedPointer<WyvNetDevice> dev = ostrel_test::makeDevice(fields);
        auto *scripted = dev->device().dynamicCast<ScriptedDevice>().data();
        scripted->connectAs(QStringLiteral("127.0.0.9"));
        using Slot = ScriptedDevice::Slot;
        for (Slot s : {Slot::VodStart, Slot::VodStop, Slot::VodPause, Slot::VodResume, Slot::VodSeek,
                       Slot::VodSetSpeed}) {
            scripted->setDefault(s, Success);
        }
        IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev);
        setOnline(sn, online);
        added << sn;
        handles << dev;
        emit IPCEvent::Instance()->sig_addDevice(group, sn);
        return scripted;
    }

    static void setOnline(const QString &sn, bool online)
    {
        IPCHelper::setDeviceConnectStatus(sn, online ? ConnectSucceed : ConnectTimeout);
    }

    QStringList added;
    QList<QSharedPointer<WyvNetDevice>> handles;
};

// A fragment from `from` to `to` local time.
inline VodFragment fragment(const QDateTime &from, const QDateTime &to)
{
    return VodFragment{from, to};
}

// The queries of one kind the page sends, heard as it sends them, with
// their serial numbers and channels, until destroyed.
template <typename Query>
class SentQueries
{
public:
    SentQueries(DaemonCommand kind, QObject *context)
    {
        link = QObject::connect(IPCEvent::Instance(), &IPCEvent::sig_sendCommand, context,
                                [this, kind](DaemonCommand cmd, QVariant sn, QVariant channel, QVariant para) {
                                    if (cmd == kind) {
                                        queries << para.value<Query>();
                                        serials << sn.toString();
                                        channels << channel;
                                    }
                                });
    }
    ~SentQueries() { QObject::disconnect(link); }
    SentQueries(const SentQueries &) = delete;
    SentQueries &operator=(const SentQueries &) = delete;

    QList<Query> queries;
    QStringList serials;
    QList<QVariant> channels;

private:
    QMetaObject::Connection link;
};

inline void answerDay(const QString &sn, uint id, const QList<VodFragment> &list)
{
    emit IPCEvent::Instance()->sig_vodQueryDay(sn, id, QVariant::fromValue(list));
}

}  // namespace frmvod_test

#endif  // FRMVOD_TESTING_H
