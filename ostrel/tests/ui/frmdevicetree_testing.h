#ifndef FRMDEVICETREE_TESTING_H
#define FRMDEVICETREE_TESTING_H

// Shared by the device tree's tests: what the tree posts on the hubs as text
// lines in arrival order, the PTZ commands apart, and a marker that says the
// queued calls posted to the tree before it have run.

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <ostream>
#include <vector>

#include "app/appevent.h"
#include "ipc/devptzpara.h"
#include "ipc/ipcevent.h"
#include "testsupport/wait_qt.h"

namespace devtree_test {

struct Ptz {
    QString sn;
    int cmd;
    int speed;
    int param;
    bool operator==(const Ptz &o) const { return sn == o.sn && cmd == o.cmd && speed == o.speed && param == o.param; }
};

inline void PrintTo(const Ptz &p, std::ostream *os)
{
    *os << "{" << p.sn.toStdString() << ", " << p.cmd << ", " << p.speed << ", " << p.param << "}";
}

class HubLog : public QObject
{
public:
    HubLog()
    {
        IPCEvent *ipc = IPCEvent::Instance();
        auto line = [this](const QString &text) { lines << text; };
        connect(ipc, &IPCEvent::sig_startPreviewAll, this, [line] { line("startPreviewAll"); });
        connect(ipc, &IPCEvent::sig_stopPreviewAll, this,
                [line](bool c) { line(QString("stopPreviewAll %1").arg(c)); });
        connect(ipc, &IPCEvent::sig_startRecordAll, this, [line] { line("startRecordAll"); });
        connect(ipc, &IPCEvent::sig_stopRecordAll, this, [line] { line("stopRecordAll"); });
        connect(ipc, &IPCEvent::sig_startPreviewGroup, this, [line](QString g) { line("startPreviewGroup " + g); });
        connect(ipc, &IPCEvent::sig_stopPreviewGroup, this,
                [line](QString g, bool r) { line(QString("stopPreviewGroup %1 %2").arg(g).arg(r)); });
        connect(ipc, &IPCEvent::sig_startRecordGroup, this, [line](QString g) { line("startRecordGroup " + g); });
        connect(ipc, &IPCEvent::sig_stopRecordGroup, this, [line](QString g) { line("stopRecordGroup " + g); });
        connect(ipc, &IPCEvent::sig_startPreviewDevice, this, [line](QString sn, int m, int w) {
            line(QString("startPreviewDevice %1 %2 %3").arg(sn).arg(m).arg(w));
        });
        connect(ipc, &IPCEvent::sig_stopPreviewDevice, this, [line](QString sn, bool r, bool p) {
            line(QString("stopPreviewDevice %1 %2 %3").arg(sn).arg(r).arg(p));
        });
        connect(ipc, &IPCEvent::sig_startRecord, this, [line](QString sn) { line("startRecord " + sn); });
        connect(ipc, &IPCEvent::sig_stopRecord, this, [line](QString sn) { line("stopRecord " + sn); });
        connect(ipc, &IPCEvent::sig_startPatrol, this, [line](QStringList d) { line("startPatrol " + d.join(',')); });
        connect(ipc, &IPCEvent::sig_stopPatrol, this, [line] { line("stopPatrol"); });
        connect(ipc, &IPCEvent::sig_addGroup, this, [line](QString g) { line("addGroup " + g); });
        connect(ipc, &IPCEvent::sig_renameGroup, this,
                [line](QString o, QString n) { line(QString("renameGroup %1 %2").arg(o, n)); });
        connect(ipc, &IPCEvent::sig_deleteGroup, this, [line](QString g) { line("deleteGroup " + g); });
        connect(ipc, &IPCEvent::sig_removeDevice, this, [line](QString sn) { line("removeDevice " + sn); });
        connect(ipc, &IPCEvent::sig_sendCommand2, this,
                [this, line](SetupCommand cmd, QVariant v1, QVariant v2, QVariant) {
                    if (cmd == CMD_PTZ_CONTROL) {
                        const DevPtzPara para = v2.value<DevPtzPara>();
                        ptz.push_back({v1.toString(), para.cmd, para.speed, para.param});
                    } else {
                        line(QString("sendCommand2 %1 %2").arg(int(cmd)).arg(v1.toString()));
                    }
                });
        connect(AppEvent::Instance(), &AppEvent::sig_focusDeviceWidget, this,
                [line](QString sn) { line("focusDeviceWidget " + sn); });
    }

    void clear()
    {
        lines.clear();
        ptz.clear();
    }

    QStringList lines;
    std::vector<Ptz> ptz;
};

// Queued calls to one receiver run in the order they were posted: once the
// marker posted after them has run, they have too.
inline bool flushQueued(QObject *receiver)
{
    auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(receiver, [ran] { *ran = true; }, Qt::QueuedConnection);
    return ostrel::testsupport::waitUntilPumping([ran] { return *ran; });
}

}  // namespace devtree_test

#endif  // FRMDEVICETREE_TESTING_H
