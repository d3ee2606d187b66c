#ifndef FRMVODDOWNLOAD_H
#define FRMVODDOWNLOAD_H

// The download panel of the playback page: copies a time window of one day
// of a camera's stored recording into MP4 files below the record folder,
// in a folder named by the device's address (made safe by the device-folder
// helper). The copying runs on the owned download thread, whose queued
// reports become the progress bar and the end tips. GUI thread only.

#include <QDate>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include "core_base/devicerecords.h"
#include "vodpieces.h"

class DrevikVodDLThread;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimeEdit;
class ToggleSwitch;
class WyvNetDevice;

class FrmVodDownload : public QWidget
{
    Q_OBJECT

public:
    explicit FrmVodDownload(QWidget *parent = nullptr);
    // Stops a running download before the thread goes.
    ~FrmVodDownload() override;

    void setVodDownloadPara(const QSharedPointer<WyvNetDevice> &device, const QDate &date,
                            const QList<VodFragment> &fragments);
    void stopAll();

signals:
    void sig_widgetHide();

public slots:
    void initForm();
    void initSignalSlots();
    void on_btnMenuClose_clicked();
    void on_btnStartDownload_clicked();
    void on_btnStopDownload_clicked();
    void on_btnCancelDownload_clicked();
    void onDownloadStart();
    void onDownloadFinsh(bool ok);
    void onDownloadPts(qlonglong time);
    void onDownloadErrConnExceedMax();
    void onDownloadError();
    void onRecordIntervalChanged(int minute);

protected:
    void hideEvent(QHideEvent *event) override;

    void buildForm();
    void setRunningControls(bool running);
    // Back to idle after any outcome, then the outcome's tip.
    void endDownload(const QString &tip);
    void warnInvalidTime();

    QString deviceAddress;
    QDate day;
    QList<VodFragment> fragments;
    QVector<VodPieces::Piece> pieces;
    QSharedPointer<DrevikVodDLThread> downloadThread;
    bool downloading = false;

    QLabel *labTitle = nullptr;
    QPushButton *btnMenuClose = nullptr;
    QTimeEdit *timeEditBegin = nullptr;
    QTimeEdit *timeEditEnd = nullptr;
    ToggleSwitch *checkBoxAudio = nullptr;
    QProgressBar *progressBarDownload = nullptr;
    QPushButton *btnStartDownload = nullptr;
    QPushButton *btnStopDownload = nullptr;
    QPushButton *btnCancelDownload = nullptr;
};

#endif  // FRMVODDOWNLOAD_H
