#ifndef VODCELL_TESTING_H
#define VODCELL_TESTING_H

// Shared by the playback cell's and the download panel's tests: both with
// their state open, a feeder that keeps a scripted device's playback queue
// supplied, settings pointing at fresh folders, the files below a folder and
// the tip box's text.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>

#include <atomic>
#include <future>
#include <chrono>

#include <gtest/gtest.h>
#include <thread>

#include "app/appdata.h"
#include "core_vod/drevikvoddlthread.h"
#include "core_vod/vodthread.h"
#include "core_vod/vodwidget.h"
#include "quitipbox.h"
#include "scripted_device/scripteddevice.h"
#include "support/recordfolders.h"
#include "support/vodrig.h"
#include "testgui/helpertest.h"
#include "testgui/xvfbchild.h"
#include "toggleswitch.h"
#include "ui/frmvod/frmvoddownload.h"
#include "ui/frmvod/frmvodvideo.h"

// The client's icons, linked in statically.
inline void initClientResources()
{
    Q_INIT_RESOURCE(ostrel);
}

namespace vodcell_test {

// A widget application for the whole program.
class WidgetApp : public ::testing::Environment
{
public:
    void SetUp() override { helpertest::ensureApp(); }
};
inline ::testing::Environment *const widgetApp = ::testing::AddGlobalTestEnvironment(new WidgetApp);

class OpenCell : public FrmVodVideo
{
public:
    using FrmVodVideo::FrmVodVideo;
    using FrmVodVideo::debugTitle;
    using FrmVodVideo::menu;
    using FrmVodVideo::menuActions;
    using FrmVodVideo::tipIconStates;
    using FrmVodVideo::tipIcons;
    using FrmVodVideo::tipLayout;
    using FrmVodVideo::vodWidget;

    VodThread *thread() const { return vodWidget->findChild<VodThread *>(); }
    QLabel *recordIcon() const { return tipIcons.at(0); }
};

class OpenPanel : public FrmVodDownload
{
public:
    using FrmVodDownload::btnCancelDownload;
    using FrmVodDownload::btnMenuClose;
    using FrmVodDownload::btnStartDownload;
    using FrmVodDownload::btnStopDownload;
    using FrmVodDownload::checkBoxAudio;
    using FrmVodDownload::downloadThread;
    using FrmVodDownload::FrmVodDownload;
    using FrmVodDownload::pieces;
    using FrmVodDownload::progressBarDownload;
    using FrmVodDownload::timeEditBegin;
    using FrmVodDownload::timeEditEnd;
};

// What a context menu offered: each entry's text and whether it was enabled.
struct MenuEntry {
    QString text;
    bool enabled;
    bool operator==(const MenuEntry &o) const { return text == o.text && enabled == o.enabled; }
};

// Asks the cell for its menu as a right click does, reads the entries once
// it shows and closes it again.
inline std::vector<MenuEntry> menuOf(OpenCell &cell)
{
    std::vector<MenuEntry> seen;
    const QMetaObject::Connection c = QObject::connect(cell.menu, &QMenu::aboutToShow, cell.menu, [&] {
        for (QAction *a : cell.menu->actions()) {
            seen.push_back({a->text(), a->isEnabled()});
        }
        QTimer::singleShot(0, cell.menu, &QMenu::close);
    });
    emit cell.customContextMenuRequested(QPoint(10, 10));
    QObject::disconnect(c);
    return seen;
}

// Keeps channel 0's playback queue of the device supplied with pictures,
// stamps rising 40 ms apart from `start`, until destroyed.
class Feeder
{
public:
    Feeder(ScriptedDevice &device, int64_t start) : device(device), stamp(start), worker([this] { run(); }) {}
    ~Feeder()
    {
        stop = true;
        worker.join();
    }

private:
    void run()
    {
        const std::vector<meltra_test::LiveFrame> frames = meltra_test::vodPictures(75, 0);
        while (!stop) {
            for (const meltra_test::LiveFrame &f : frames) {
                while (!stop && device.vodQueued(ScriptedDevice::Queue::Playback, 0) >= 40) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                if (stop) {
                    return;
                }
                device.pushVodVideo(ScriptedDevice::Queue::Playback, 0, f.codec, *f.bytes, f.width, f.height, stamp);
                stamp += 40;
            }
        }
    }

    ScriptedDevice &device;
    int64_t stamp;
    std::atomic<bool> stop{false};
    std::thread worker;
};

using Folders = ostrel_test::RecordFolders;
using ostrel_test::filesBelow;

// The folders directly below `root`.
inline QStringList foldersIn(const QString &root)
{
    return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// At once: the box's own hide slides it away and leaves it shown meanwhile.
inline void hideTip()
{
    static_cast<QWidget *>(QUITipBox::Instance())->setVisible(false);
}

// Runs this program's disabled test `suiteAndTest` on Xvfb, which leaves
// the screenshot `name` in the program's screenshots folder, and reads it
// back into *shot (null, with the failure, when none came). False when Xvfb
// is not installed.
inline bool shootOnXvfb(QImage *shot, const char *child, const QString &suiteAndTest, const QString &name)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        return false;
    }
    const QString shots = helpertest::screenshotDir();
    EXPECT_FALSE(shots.isEmpty());
    QFile::remove(shots + QLatin1Char('/') + name);
    const helpertest::ChildResult run =
        helpertest::runUnderXvfb(xvfbRun, QStringLiteral("-screen 0 1280x800x24"), helpertest::selfChildCommand(suiteAndTest),
                                 helpertest::xvfbChildEnvironment(child, shots), 120000);
    EXPECT_TRUE(helpertest::passedOneTest(run)) << run.output.toStdString();
    *shot = QImage(shots + QLatin1Char('/') + name);
    return true;
}

inline QString tipText()
{
    QLabel *label = QUITipBox::Instance()->findChild<QLabel *>(QStringLiteral("QUILabInfo"));
    return label ? label->text() : QString();
}

inline QString tipTitle()
{
    QLabel *label = QUITipBox::Instance()->findChild<QLabel *>(QStringLiteral("QUILabTitle"));
    return label ? label->text() : QString();
}

// The download flag as the disk-space monitor's thread sees it.
inline bool flagElsewhere()
{
    return std::async(std::launch::async, [] { return AppData::RecordDownloading.load(); }).get();
}

// What the panel showed at each of the thread's reports, read right after
// the panel handled it (the panel's connections come first).
class Outcomes : public QObject
{
public:
    explicit Outcomes(OpenPanel &panel)
    {
        AbstractVideoDLThread *t = panel.downloadThread.data();
        connect(t, &AbstractVideoDLThread::sig_downloadStart, this, [this] { add(QStringLiteral("start")); });
        connect(t, &AbstractVideoDLThread::sig_downloadFinsh, this,
                [this](bool ok) { add(ok ? QStringLiteral("finish") : QStringLiteral("abort")); });
        connect(t, &AbstractVideoDLThread::sig_downloadErrConnExceedMax, this, [this] { add(QStringLiteral("limit")); });
        connect(t, &AbstractVideoDLThread::sig_downloadError, this, [this] { add(QStringLiteral("error")); });
    }
    // "<report> <tip text> flag=<0|1>", the tip empty for a start.
    QStringList seen;
    bool ended() const { return !seen.isEmpty() && !seen.last().startsWith(QLatin1String("start")); }

private:
    void add(const QString &what)
    {
        const QString tip = what == QLatin1String("start") ? QString() : vodcell_test::tipText();
        seen << QStringLiteral("%1 %2 flag=%3").arg(what, tip).arg(flagElsewhere() ? 1 : 0);
    }
};

}  // namespace vodcell_test

#endif  // VODCELL_TESTING_H
