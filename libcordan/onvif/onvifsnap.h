#pragma once
// OnvifSnap: the snapshot of one camera. It asks the media service for the
// snapshot address of a profile and fetches the image by HTTP GET, answering
// the camera's Basic or Digest challenge with the facade's account. The
// address is kept and reported as the camera gave it, without credentials.
#include <QImage>
#include <QObject>
#include <QString>

class OnvifDevice;

class OnvifSnap : public QObject {
    Q_OBJECT
public:
    // Larger bodies are not taken as a snapshot.
    static constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;

    explicit OnvifSnap(OnvifDevice* device);

public slots:
    QString getSnapshotUri(const QString& profileToken);
    // A null image when there is no address, the fetch fails, or the bytes
    // are not a JPEG or PNG image of at most kMaxImageBytes.
    QImage snapImage(const QString& profileToken);

signals:
    void receiveInfo(const QString& data);

private:
    OnvifDevice* device_;
};
