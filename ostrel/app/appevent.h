#ifndef APPEVENT_H
#define APPEVENT_H

// The client's hub for application-wide notices that are no device commands:
// a sender emits one of its signals, whoever connected hears it. It holds no
// state, so any thread may emit; each connection delivers as Qt decides (a
// listener on another thread hears a queued call).

#include <QObject>
#include <QString>

class AppEvent : public QObject
{
    Q_OBJECT

public:
    static AppEvent *Instance();
    AppEvent() = default;

signals:
    void sig_loginAccepted(int method);
    void sig_showMinimaxed();
    void sig_exitProgram();
    void sig_exitProgram2(QString msg);
    void sig_npcapStartupException();
    void sig_loginTimeout();
    void sig_qorvUseragentException();
    void sig_mismatchFwToolVersion();
    void sig_updatePageNumber(int page, int pages);
    void sig_videoPagePrev();
    void sig_videoPageNext();
    void sig_videoFullScreen(bool full);
    void sig_changeVideoPanelClicked(QString videoType, int type, int index);
    void sig_changeVideoPanel(int type, int index);
    void sig_searchedTableHeaderCheckStateChanged(int state);
    void sig_addedTableHeaderCheckStateChanged(int state);
    void sig_focusDeviceWidget(QString serialNumber);
    void sig_videoScaleMode(int mode);
    void sig_videoWidgetFocusIn(QString serialNumber);
    void sig_ptzMousePressed(int position, QString strPosition);
    void sig_ptzMouseReleased(int position, QString strPosition);
    void sig_ptzPresetPostionCmd(int cmd, int preset);
    void sig_recordIntervalChanged(int minute);
    void sig_syncSystemTime(bool on);
    void sig_drawTimeRuler(qlonglong beginTime, qlonglong endTime);
    void sig_clearTimeRuler();
    void sig_updateTimeRuler();
    void sig_vodVideoFullScreen(bool full);
    void sig_notifyOpTipsEnabled(bool enable);
    void sig_notifyTipsPosition(int pos);
    void sig_notifyAlarmTipsEnabed(bool enable);
    void sig_notifyAlarmPopup(bool enable);
    void sig_dailyLogTimeout();
};

#endif  // APPEVENT_H
