#ifndef FRMVIDEOWIDGET_H
#define FRMVIDEOWIDGET_H

// One cell of the live grid: the live views of one device's channels (the
// channel-0 view fills the cell, further channels are draggable insets), a
// row of tip icons over them and a centred status text while no view
// exists. Devices are reached only through the shared handle, the device
// tables and the command hub; everything runs on the GUI thread except the
// device library's alarm callback, which touches only FrmVideoAlarmGuard.

#include <QAction>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QMutex>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core_base/devicerecords.h"
#include "core_videobase/videowidgettypes.h"

class LiveVideoWidget;
class MoveWidgetHelper;
class QGridLayout;
class QLabel;
class WyvNetDevice;
class FrmVideoWidget;

// The live stream a cell displays.
enum WyvStreamType {
    WYV_STREAM_MAIN = 0,
    WYV_STREAM_SUB = 1,
};

// What the alarm callback may read while the GUI thread binds, starts, stops
// or deletes the cell: one guard per bind, cleared under its lock before the
// cell lets go of the device or goes itself.
struct FrmVideoAlarmGuard {
    std::atomic<bool> started{false};
    std::mutex lock;
    QPointer<FrmVideoWidget> cell;  // null once unbound
};

class FrmVideoWidget : public QWidget
{
    Q_OBJECT

public:
    // The device library's channel bound (also the device search's).
    static constexpr int MaxChannels = 128;

    // The context menu's actions; the value is the index in actions and the
    // key in menuHandlers.
    enum MenuAction {
        ACT_MAIN_STREAM = 0,
        ACT_SUB_STREAM,
        ACT_CUSTOM_DISPLAY,
        ACT_PAVED_DISPLAY,
        ACT_PREVIEW,
        ACT_STOP_ALL_PREVIEW,
        ACT_DIGITAL_ZOOM,
        ACT_RECORD,
        ACT_SNAPSHOT,
        ACT_TALK,
        ACT_VOICE,
        ACT_SYNC_TIME,
        ACT_REMOTE_CONFIG,
        ACT_COUNT,
    };

    explicit FrmVideoWidget(QWidget *parent = nullptr);
    ~FrmVideoWidget() override;

    bool bind(const QSharedPointer<WyvNetDevice> &device);
    void unbind();
    bool start();
    void stop();
    void switchStream(WyvStreamType stream, bool visible);
    void setPreviewVisible(bool visible);

    int getStreamType() const { return streamType; }
    bool isRunning() const;
    bool hasDevice() const { return !device.isNull(); }
    QString serialNumber() const;
    bool isDigitalZoom() const;
    bool isOpenStreamTimeout() const;
    bool isStreamExceedMax() const;
    void setOsdText(const QString &text);
    void setTextColor(const QColor &color);
    void setBgTextSize(int size);
    void setVisible(bool visible) override;

    // Thin pass-throughs.
    WyvChannelStatus getConnectStatus() const;
    WyvChannelStatus getChannelsConnectStatus() const;
    int getScaleMode() const;
    int getBgTextSize() const { return displayPara.bgTextSize; }
    WidgetPara getWidgetPara() const { return displayPara; }
    void setWidgetPara(const WidgetPara &para) { displayPara = para; }
    void openAllStream();
    void closeAllStream();
    void setOsd(const OsdInfo &item);
    void appendOsd(const OsdInfo &item);
    void removeOsd(const QString &name);
    void clearOsd();
    void hideOsdText();
    void recordStart(const QString &path);
    void recordStop();
    void setSaveInterval(int seconds);
    void talkStart();
    void talkStop();
    void setMuted(bool muted);
    void setDigitalZoom(bool on);
    // False when the cell shows no stream to take the picture from.
    bool snap(const QString &path, bool preview);

    // 0 when the action was carried out, -1 when refused (logged).
    int handleMenuAction(int id);
    void startRecord();
    void stopRecord();
    Q_INVOKABLE void invokeRecord();

signals:
    void sig_fileDrag(QString url);

public slots:
    void onVideoScaleMode(int mode);
    void slot_releaseAudioDevice(QString sn);
    void slot_recordIntervalChanged(int minute);
    void onNotifyOpTipsEnabled(bool enable);
    void onNotifyAlarmTipsEnabled(bool enable);
    void onTipIconsPositionChanged(int pos);
    void onDailyLogTimeout();
    void onAlaramTips(int index, bool visible);
    void slot_snapshotPreview(QImage image, QString snapName);
    void onTalkDevieBusy(QString sn);
    void onTalkError(QString sn);
    void showStopPatrolTips();

    void initForm();
    void initTipIcons();
    void initMenu();
    void initSignalSlots();
    void initMenuHandles();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    enum OpTip { TIP_RECORD = 0, TIP_VOICE = 1, TIP_INTERCOM = 2 };

    void setOpTip(int index, bool on);
    void allTipsOff();
    bool ownsAudioOf(const QString &sn) const;
    void audioOff(const QString &sn);
    void configureView(LiveVideoWidget *view);
    void addInsetHelper(LiveVideoWidget *inset, LiveVideoWidget *bounds);
    void releaseViews();
    // Clears the device's run flags when one is set, with the preview notice.
    void clearRunFlags();
    QString statusText(int status) const;
    QRect mainRect() const;
    QRect insetRect() const;
    void swapInset();
    void drawOsdItems(QPainter *painter);
    void clearAlarmGuard();
    // Checks, texts and enabled states by the present state, before showing.
    void prepareMenu();
    void onMenuRequested();
    bool refusedUnlessRunning();
    int showStream(WyvStreamType stream);
    int toggleRecord();
    int takeSnapshot();
    int toggleAudio(MenuAction action);
    int openRemoteConfig();
    template <MenuAction A>
    int handleMenuActionImpl();

    QMutex osdLock;
    QList<OsdInfo> osdItems;
    bool opTipsEnabled = true;
    bool alarmTipsEnabled = true;
    QList<QLabel *> opTipLabels;
    QList<QLabel *> alarmTipLabels;
    std::vector<char> opTipStates = std::vector<char>(3, 0);
    std::vector<char> alarmTipStates = std::vector<char>(4, 0);
    QGridLayout *tipLayout = nullptr;
    QVector<QSharedPointer<LiveVideoWidget>> channelViews;
    QVector<QSharedPointer<MoveWidgetHelper>> moveHelpers;
    int mainIndex = -1;
    int insetIndex = -1;
    QSharedPointer<WyvNetDevice> device;
    QString folderName;
    int streamType = -1;
    bool previewVisible = false;
    bool started = false;
    QSharedPointer<LiveVideoWidget> currentView;
    WidgetPara displayPara;
    QMenu *menu = nullptr;
    QMenu *streamTypeMenu = nullptr;
    QMenu *displayModeMenu = nullptr;
    QList<QAction *> actions;
    QHash<int, std::function<int()>> menuHandlers;

    // The guard of the bound device's alarm callback.
    std::shared_ptr<FrmVideoAlarmGuard> alarmGuard;
};

#endif  // FRMVIDEOWIDGET_H
