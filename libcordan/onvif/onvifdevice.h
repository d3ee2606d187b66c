#pragma once
// OnvifDevice: the client-side object of one ONVIF camera. It holds the
// camera's account, the addresses of its services, its first media profile,
// its last stream address and its time zone, and offers every ONVIF
// operation as a slot, carried out by six components (its children) against
// this state. checkData judges every reply. Created by the ONVIF worker and
// used only on the thread that created the worker.
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include "core_base/cordan_global.h"
#include "onvif/onvifnetconfig.h"
#include "onvif/onvifrecords.h"

class QNetworkReply;
class OnvifBase;
class OnvifEvent;
class OnvifOther;
class OnvifPtz;
class OnvifRequest;
class QNetworkAccessManager;
class OnvifSnap;
class OnvifVideo;

class CORDAN_EXPORT OnvifDevice : public QObject {
    Q_OBJECT
public:
    // Every request of the facade goes through `network`, which outlives it.
    explicit OnvifDevice(QNetworkAccessManager* network, QObject* parent = nullptr);

    QString getOnvifAddr() const { return onvifAddr; }
    QString getMediaAddr() const { return mediaAddr; }
    QString getPtzAddr() const { return ptzAddr; }
    QString getImagingAddr() const { return imagingAddr; }
    QString getEventAddr() const { return eventAddr; }
    // A fresh UsernameToken of the account (the content of the element).
    QString getUserToken() const;
    // The SOAP security header with a fresh token of the account.
    QString securityHeader() const;
    // The request object every component sends through.
    OnvifRequest* request() const { return request_; }

signals:
    void sendData(const QByteArray& data, const QString& url);
    void receiveData(const QByteArray& data);
    void receiveInfo(const QString& data);
    void receiveError(const QString& data);
    void receiveEvent(const QString& url, const OnvifEventInfo& event);

public slots:
    void setUserInfo(const QString& userName, const QString& userPwd);
    void setOnvifAddr(const QString& onvifAddr);
    void setDeviceData(const OnvifDeviceData& deviceData);
    void setDeviceInfo(const OnvifDeviceInfo& deviceInfo);

    // Reads the reply into `data` and schedules its deletion. True for a
    // finished, non-empty reply without network error that is not a SOAP
    // Fault; a failure emits receiveError with `flag` in its text.
    bool checkData(QNetworkReply* reply, QByteArray& data, const QString& flag);

    OnvifDeviceInfo getDeviceInfo();
    bool getServices();
    bool getCapabilities();
    QList<OnvifProfileInfo> getProfiles();
    QString getStreamUri(const QString& profileToken);

    bool ptzControl(uchar type, const QString& profileToken, double x, double y, double z);
    bool ptzPreset(uchar type, const QString& profileToken, const QString& presetToken = QString(),
                   const QString& presetName = QString());
    QList<OnvifPresetInfo> getPresets(const QString& profileToken);

    QList<OnvifVideoSource> getVideoSources();
    void getImageOption(const QString& videoSource, OnvifImageSetting& imageSetting);
    void getImageSetting(const QString& videoSource, OnvifImageSetting& imageSetting);
    bool setImageSetting(const QString& videoSource, const OnvifImageSetting& imageSetting);

    QString getEvent(const QString& timeout = QStringLiteral("PT600S"));
    void pullMessage(const QString& timeout = QStringLiteral("PT1M"));
    QString getSnapshotUri(const QString& profileToken);
    QImage snapImage(const QString& profileToken);

    QString systemReboot();
    QString getNtp();
    bool setNtp(const QString& ntp, bool isIp = false);
    OnvifNetConfig getNetConfig();
    bool setNetConfig(const OnvifNetConfig& netConfig);
    QString getDateTime();
    bool setDateTime(const QDateTime& datetime, bool ntp = false);

private:
    friend class OnvifBase;
    friend class OnvifEvent;
    friend class OnvifOther;
    friend class OnvifPtz;
    friend class OnvifSnap;
    friend class OnvifVideo;

    QString userName;
    QString userPwd;
    QString onvifAddr;
    QString mediaAddr;
    QString ptzAddr;
    QString imagingAddr;
    QString eventAddr;
    QString streamUri;
    QString snapshotUri;
    QString profileToken;
    QString timeZone;
    OnvifRequest* request_;
    OnvifBase* base_;
    OnvifPtz* ptz_;
    OnvifVideo* video_;
    OnvifEvent* event_;
    OnvifSnap* snap_;
    OnvifOther* other_;
    OnvifDeviceInfo deviceInfo;
};
