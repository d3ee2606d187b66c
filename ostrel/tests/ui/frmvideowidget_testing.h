#ifndef FRMVIDEOWIDGET_TESTING_H
#define FRMVIDEOWIDGET_TESTING_H

// Shared by the live cell's tests: the cell with its state open, and a
// recorder of what the cell posts on the command hub.

#include <QColor>
#include <QLabel>
#include <QObject>
#include <QVariant>

#include <cstdlib>
#include <ostream>
#include <vector>

#include "core_live/livevideowidget.h"
#include "fake_media/media_source.h"
#include "ipc/ipcevent.h"
#include "ui/frmpreview/frmvideowidget.h"

namespace livecell_test {

class OpenCell : public FrmVideoWidget
{
public:
    using FrmVideoWidget::FrmVideoWidget;
    using FrmVideoWidget::actions;
    using FrmVideoWidget::alarmTipLabels;
    using FrmVideoWidget::alarmTipStates;
    using FrmVideoWidget::channelViews;
    using FrmVideoWidget::currentView;
    using FrmVideoWidget::displayModeMenu;
    using FrmVideoWidget::insetIndex;
    using FrmVideoWidget::mainIndex;
    using FrmVideoWidget::menu;
    using FrmVideoWidget::moveHelpers;
    using FrmVideoWidget::opTipLabels;
    using FrmVideoWidget::opTipStates;
    using FrmVideoWidget::osdItems;
    using FrmVideoWidget::prepareMenu;
    using FrmVideoWidget::previewVisible;
    using FrmVideoWidget::setOpTip;
    using FrmVideoWidget::started;
    using FrmVideoWidget::streamTypeMenu;

    LiveVideoWidget *view(int channel) const { return channelViews.at(channel).data(); }
};

// The thread whose pictures a view displays.
struct ViewAccess : LiveVideoWidget {
    static QObject *shown(const AbstractVideoWidget *view) { return view->*(&ViewAccess::videoThread); }
};

struct Command {
    DaemonCommand cmd;
    QString sn;
    int channel;
    int stream;
    bool operator==(const Command &o) const
    {
        return cmd == o.cmd && sn == o.sn && channel == o.channel && stream == o.stream;
    }
};

inline void PrintTo(const Command &c, std::ostream *os)
{
    *os << "{cmd " << int(c.cmd) << ", " << c.sn.toStdString() << ", " << c.channel << ", " << c.stream << "}";
}

struct Alarm {
    QString sn;
    int index;
    int status;
    bool operator==(const Alarm &o) const { return sn == o.sn && index == o.index && status == o.status; }
};

inline void PrintTo(const Alarm &a, std::ostream *os)
{
    *os << "{" << a.sn.toStdString() << ", " << a.index << ", " << a.status << "}";
}

// A decoded picture's colour against the fake media's, within the codec's error.
inline bool near(const QColor &got, fake_media::Rgb want)
{
    return std::abs(got.red() - want.r) <= 16 && std::abs(got.green() - want.g) <= 16 &&
           std::abs(got.blue() - want.b) <= 16;
}

// Lives on the GUI thread: signals from other threads arrive queued.
class HubRecorder : public QObject
{
public:
    HubRecorder()
    {
        connect(IPCEvent::Instance(), &IPCEvent::sig_sendCommand, this,
                [this](DaemonCommand cmd, QVariant sn, QVariant channel, QVariant stream) {
                    commands.push_back({cmd, sn.toString(), channel.toInt(), stream.toInt()});
                });
        connect(IPCEvent::Instance(), &IPCEvent::sig_devicePreviewChanged, this,
                [this](QString sn) { previewChanges.push_back(sn); });
        connect(IPCEvent::Instance(), &IPCEvent::sig_deviceAlarm, this,
                [this](QString sn, int index, int status) { alarms.push_back({sn, index, status}); });
    }

    std::vector<Command> of(DaemonCommand cmd) const
    {
        std::vector<Command> out;
        for (const Command &c : commands) {
            if (c.cmd == cmd) {
                out.push_back(c);
            }
        }
        return out;
    }

    std::vector<Command> commands;
    std::vector<QString> previewChanges;
    std::vector<Alarm> alarms;
};

}  // namespace livecell_test

#endif  // FRMVIDEOWIDGET_TESTING_H
