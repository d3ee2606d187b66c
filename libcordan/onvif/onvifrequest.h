#pragma once
// OnvifRequest: sends the SOAP messages of one camera by HTTP POST through
// the network manager its owner gives it, which the requests of every
// camera share. Waited requests (get, post, auth) return their reply after
// it finished or the time-out passed; a reply still running at that point
// has no error and no data, and deleting it aborts it. post2 does not wait:
// its reply becomes receiveData and receiveEvent. Every request asks for a
// connection of its own ("Connection: close"). A request object is used on
// the thread its manager lives on.
#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include "core_base/cordan_global.h"
#include "onvif/onvifrecords.h"

class QNetworkAccessManager;
class QNetworkReply;

class CORDAN_EXPORT OnvifRequest : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 1500;

    // `network` outlives this object.
    explicit OnvifRequest(QNetworkAccessManager* network, QObject* parent = nullptr);

public slots:
    void initRequest(QNetworkRequest& request, const QString& url);
    // The caller owns the reply; null when nothing was sent (no address, or
    // a POST without data). A timeout of 0 or less does not wait.
    QNetworkReply* getData(const QString& url, bool get, const QByteArray& data, int timeout);
    QNetworkReply* get(const QString& url, int timeout = kDefaultTimeoutMs);
    QNetworkReply* post(const QString& url, const QByteArray& data, int timeout = kDefaultTimeoutMs);
    // A POST that answers one HTTP Digest challenge; a second one is not answered.
    QNetworkReply* auth(const QString& userName, const QString& userPwd, const QString& url, const QByteArray& data,
                        int timeout = kDefaultTimeoutMs);
    // A GET that answers the server's Basic or Digest challenge with this
    // account, once, through the network layer: the address itself never
    // carries credentials. A body announced longer than maxBytes is aborted,
    // and reading stops there for one of unknown length.
    QNetworkReply* getAuthorized(const QString& url, const QString& userName, const QString& userPwd,
                                 qint64 maxBytes, int timeout = kDefaultTimeoutMs);
    void post2(const QString& url, const QByteArray& data);
    void finished(QNetworkReply* reply);

signals:
    void sendData(const QByteArray& data, const QString& url);
    void receiveData(const QByteArray& data);
    void receiveEvent(const OnvifEventInfo& event);
    // Every notification of the same parsed reply (empty when it holds none).
    void receiveEvents(const QList<OnvifEventInfo>& events);

private:
    // Runs a local event loop until `reply` finished or `timeout` ms passed.
    static void waitFor(QNetworkReply* reply, int timeout);

    QNetworkAccessManager* const network_;
};
