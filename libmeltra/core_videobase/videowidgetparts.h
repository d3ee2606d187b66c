#pragma once
// What a video widget takes from the folders above its own: the sound
// thread, the Direct3D picture children and the hardware-decoding answer
// that picks between them. The library's runtime gives its own parts; a
// widget is made with the default runtime's.
#include <QObject>
#include <QRectF>
#include <QString>

#include "meltra_global.h"

class QWidget;

// The widget's sound: started and stopped by the widget, its volume, mute,
// output and talk slots called by name on its own thread.
class MELTRA_EXPORT WidgetSound : public QObject {
    Q_OBJECT
public:
    ~WidgetSound() override;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void setCalcLevel(bool calcLevel) = 0;

signals:
    void sig_startTalkDeviceBusy(QString sn);
    void sig_startTalkError(QString sn);
};

// A Direct3D picture child, a widget of its own under the widget's holder.
class MELTRA_EXPORT SurfaceChild {
public:
    virtual ~SurfaceChild();

    virtual QWidget* widget() = 0;
    virtual void clear() = 0;
    // One decoded surface; `index` is the texture slice (Direct3D 11 only).
    virtual void presentFrame(int width, int height, quint8* data, int index, bool codecChanged) = 0;
    // Digital zoom and resize redraws, where the child has them.
    virtual void setDigitalZoom(bool) {}
    virtual void setDigitalZoomRect(QRectF) {}
    virtual void setResizeUpdate(bool) {}
};

class MELTRA_EXPORT VideoWidgetParts {
public:
    virtual ~VideoWidgetParts();

    virtual WidgetSound* newSound() = 0;
    virtual SurfaceChild* newD3D9Child(QWidget* parent) = 0;
    virtual SurfaceChild* newD3D11Child(QWidget* parent) = 0;
    // Whether the codec decodes in hardware at that size with those capabilities.
    virtual bool hwDecodeSupported(const QString& codec, int width, int height, int mask) = 0;
};

// The default runtime's parts (defined with the runtime).
MELTRA_EXPORT VideoWidgetParts& defaultVideoWidgetParts();
