#ifndef FRMVODVIDEO_H
#define FRMVODVIDEO_H

// The video cell of the playback page: plays a camera's stored recording in
// one VodWidget, forwards its notices, takes snapshots and records clips of
// what it plays into the client's snapshot and record folders (below a
// folder named by the device, made safe by the device-folder helper), shows
// a record tip icon during a clip and offers a context menu with the
// snapshot and the digital zoom. GUI thread only.

#include <QHash>
#include <QImage>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "core_common/wyvmessagepara.h"
#include "core_videobase/videotypes.h"
#include "core_videobase/videowidgettypes.h"

class QAction;
class QGridLayout;
class QLabel;
class QMenu;
class VodWidget;
class WyvNetDevice;

class FrmVodVideo : public QWidget
{
    Q_OBJECT

public:
    // The menu's actions: index in menuActions and key in menuHandlers.
    enum MenuAction {
        ACT_SNAPSHOT = 0,
        ACT_DIGITAL_ZOOM = 1,
    };

    explicit FrmVodVideo(QWidget *parent = nullptr);
    ~FrmVodVideo() override;

    // False (logged) for an empty device, a failed widget init or no
    // playback thread; true when playing afterwards.
    bool start(QSharedPointer<WyvNetDevice> device, int channel, VodStartPara para);
    void stop();
    void pause();
    void resume();
    void seek(QDateTime time);
    void setSpeed(double speed);
    void setVolume(int volume);
    void setMuted(bool muted);
    void setScaleMode(ScaleMode mode);
    bool isRunning() const;
    bool isRecording() const;
    void snapshot();
    void startRecord();
    void stopRecord();

    // Pass-throughs of the video widget.
    QString getBgText() const;
    void setBgText(const QString &text);
    void setBgTextSize(int size);
    void setTextColor(const QColor &color);
    WidgetPara getWidgetPara() const;
    void setWidgetPara(const WidgetPara &para);
    void setOsdText(QString text);
    void clearOsd();

signals:
    void sig_receivePosition(qlonglong position);
    void sig_receivePlayStart(int time);
    void sig_receivePlayFinsh();
    void sig_connExceedMax();
    void sig_otherError();

public slots:
    void initForm();
    void initTipIcons();
    void initMenu();
    void initSignalSlots();
    void initVideoWidgetPara();
    void onSnapshotPreview(QImage image, QString snapName);
    void onTipIconsPositionChanged(int pos);
    void onRecordIntervalChanged(int minute);
    void onDailyLogTimeout();

protected:
    void resizeEvent(QResizeEvent *event) override;

    template <MenuAction A>
    int handleMenuActionImpl();
    void onMenuRequested();
    // The device's folder below a root setting; empty (logged) when refused.
    QString deviceFolder(const QString &root) const;
    void showTipIcon(int index, bool on);

    QSharedPointer<VodWidget> vodWidget;
    QString debugTitle;
    QMenu *menu = nullptr;
    std::vector<QAction *> menuActions;
    QHash<int, std::function<int()>> menuHandlers;
    QList<QLabel *> tipIcons;
    std::vector<bool> tipIconStates;
    QGridLayout *tipLayout = nullptr;
};

template <>
int FrmVodVideo::handleMenuActionImpl<FrmVodVideo::ACT_SNAPSHOT>();
template <>
int FrmVodVideo::handleMenuActionImpl<FrmVodVideo::ACT_DIGITAL_ZOOM>();

#endif  // FRMVODVIDEO_H
