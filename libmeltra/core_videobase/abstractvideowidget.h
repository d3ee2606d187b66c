#pragma once
// AbstractVideoWidget: the widget that shows one video source. It owns the
// render children (OpenGL planes, the hardware-surface children), an overlay
// on which it paints the border, the idle background, painted frames and the
// on-screen items, the banner strip, digital zoom and drop handling. It reads
// no stream itself: a derived class attaches a source thread (videoThread,
// recordThread, streamConnected) and connects that thread's signals to the
// slots below; frames from any other sender are dropped.
//
// Everything runs on the GUI thread. Pictures arrive through the widget's
// FrameHandOff, which copies them on the decode thread and shows only the
// newest; the plane and surface pointers are valid only during the call.
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "core_videobase/framehandoff.h"
#include "core_videobase/videotypes.h"
#include "core_videobase/videowidgettypes.h"
#include "core_videobase/videowidgetparts.h"
#include "meltra_global.h"

class AbstractVideoThread;
class BannerWidget;
class Nv12Widget;
class QMimeData;
class QPainter;
class QTimer;
class YuvWidget;

class MELTRA_EXPORT AbstractVideoWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int bgTextSize READ getBgTextSize WRITE setBgTextSize)
    Q_PROPERTY(QString bgText READ getBgText WRITE setBgText)
    Q_PROPERTY(QColor bgColor READ getBgColor WRITE setBgColor)
    Q_PROPERTY(QColor textColor READ getTextColor WRITE setTextColor)
    Q_PROPERTY(int borderWidth READ getBorderWidth WRITE setBorderWidth)
    Q_PROPERTY(QColor borderColor READ getBorderColor WRITE setBorderColor)
    Q_PROPERTY(QColor focusColor READ getFocusColor WRITE setFocusColor)
    Q_PROPERTY(int bannerBgAlpha READ getBannerBgAlpha WRITE setBannerBgAlpha)
    Q_PROPERTY(QColor bannerBgColor READ getBannerBgColor WRITE setBannerBgColor)
    Q_PROPERTY(QColor bannerTextColor READ getBannerTextColor WRITE setBannerTextColor)
    Q_PROPERTY(QColor bannerPressColor READ getBannerPressColor WRITE setBannerPressColor)

public:
    // Default recording and snapshot folders; nothing in the library reads them.
    static QString recordPath;
    static QString snapPath;

    explicit AbstractVideoWidget(QWidget* parent = nullptr);
    ~AbstractVideoWidget() override;

    // ---- Virtual operations; their order is part of the interface. ----
    virtual void startAudioThread();
    virtual void stopAudioThread();

    // ---- Properties ----
    int getBgTextSize() const;
    void setBgTextSize(int size);
    QString getBgText() const;
    void setBgText(const QString& text);
    QColor getBgColor() const;
    void setBgColor(const QColor& color);
    QColor getTextColor() const;
    void setTextColor(const QColor& color);
    int getBorderWidth() const;
    void setBorderWidth(int width);
    QColor getBorderColor() const;
    void setBorderColor(const QColor& color);
    QColor getFocusColor() const;
    void setFocusColor(const QColor& color);
    int getBannerBgAlpha() const;
    void setBannerBgAlpha(int alpha);
    QColor getBannerBgColor() const;
    void setBannerBgColor(const QColor& color);
    QColor getBannerTextColor() const;
    void setBannerTextColor(const QColor& color);
    QColor getBannerPressColor() const;
    void setBannerPressColor(const QColor& color);

    // ---- Settings ----
    void setWidgetPara(const WidgetPara& para);
    WidgetPara getWidgetPara() const;
    void setVideoPara(const VideoPara& para);
    VideoPara getVideoPara() const;
    void setScaleMode(const ScaleMode& mode);
    ScaleMode getScaleMode() const;
    // Changes nothing when equal to the settings' mode, even if the working
    // mode (chosen per codec) differs.
    void setVideoMode(const VideoMode& mode);
    void setVideoFlag(const QString& flag);
    void setDigitalZoom(bool on);
    bool isDigitalZoom() const;
    bool getIsRunning() const;
    // The top-level window's minimized state.
    bool getIsMinimized() const;
    // Stacks the render holder and the overlay by the working mode.
    void initWidgetHandle();

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Pictures of the shown threads replaced by newer ones before they were
    // painted; recordings, snapshots and decoding never skip.
    std::uint64_t framesSkippedForDisplay() const { return frameHandOff.skippedForDisplay(); }

signals:
    void receiveLevel(double level);
    void sig_receivePlayStart(int time);
    void sig_receivePlayFinsh();
    void sig_fileDrag(QString url);
    void sig_btnClicked(QString btnName);
    void snapImage(QImage image, QString snapName);
    void sig_connExceedMax();
    void sig_otherError();
    void sig_startTalkDeviceBusy(QString sn);
    void sig_startTalkError(QString sn);

public slots:
    void setOsd(const OsdInfo& osd);
    void appendOsd(const OsdInfo& osd);
    void removeOsd(const QString& name);
    void clearOsd();
    void setGraph(const GraphInfo& graph);
    void appendGraph(const GraphInfo& graph);
    void removeGraph(const QString& name);
    void clearGraph();
    // Shown only while no video thread is attached.
    void setImage(const QImage& image);
    void clear();
    void setPalettex(bool enabled);
    // False, with a log line, when there is no stream to take the picture
    // from: the caller reports the failure instead of waiting for a picture.
    virtual bool snap(const QString& path = QString(), bool preview = false);
    virtual void setSaveInterval(int sec);
    virtual void recordStart(const QString& path);
    virtual void recordStop();
    bool isRecording();
    virtual void talkStart();
    virtual void talkStop();
    virtual void setVolume(int volume);
    virtual void setMuted(bool muted);
    virtual void setCalcLevel(bool calcLevel);
    virtual void started();
    virtual void finished();
    virtual void receivePlayStart(int time);
    virtual void receivePlayFinsh(QObject* thread);
    virtual void btnClicked(QString btnName);
    virtual void receiveImage(const QImage& image, int time);
    void receiveSizeChanged();
    void onUpdateCodecRender(const QString& codecFmt, int w, int h);
    void receiveRenderStart();
    // Direct3D 11 texture slice.
    virtual void receiveFrame(int width, int height, quint8* data, int index, bool codecChanged);
    // Direct3D 9 surface.
    virtual void receiveFrame(int width, int height, quint8* data, bool codecChanged);
    // NV12 planes.
    virtual void receiveFrame(int width, int height, quint8* dataY, quint8* dataUV, uint linesizeY,
                              uint linesizeUV);
    // YUV 4:2:0 planes.
    virtual void receiveFrame(int width, int height, quint8* dataY, quint8* dataU, quint8* dataV,
                              uint linesizeY, uint linesizeU, uint linesizeV);
    virtual void openAudioOutput(int sampleRate, int channelCount, int sampleSize);
    virtual void playAudio(const QByteArray& data);
    void newOpenglWidgets();
    void freeOpenglWidgets();
    void newD3D9Widgets();
    void freeD3D9Widgets();
    void newD3D11Widgets();
    void freeD3D11Widgets();
    void onDecoderDestroyed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    void drawBorder(QPainter* painter);
    void drawBg(QPainter* painter);
    void drawImage(QPainter* painter);
    void drawOsd(QPainter* painter);

    // The picture rectangle of `picture` fitted into `area` less `margin`,
    // centred, with odd x and y.
    static QRect fittedRect(const QSize& picture, const QRect& area, int margin, ScaleMode mode);
    // What a drop of `data` from `source` yields: the first URL as a local
    // path, or the user-role text of a tree widget's current child item.
    static QString dropText(const QMimeData* data, QObject* source);
    // Accepts a drag of item-model data as a copy and one of URLs as a link;
    // refuses any other.
    static void acceptDrag(QDragEnterEvent* event);

    // True when a frame slot's caller may show its frame.
    bool fromVideoThread() const;
    // Visible and the top level not minimized.
    bool isShowing() const;

    QMutex listMutex;
    bool isRunning = false;
    QTimer* osdTimer = nullptr;
    YuvWidget* yuvWidget = nullptr;
    Nv12Widget* nv12Widget = nullptr;
    SurfaceChild* nv12D3D9Widget = nullptr;
    SurfaceChild* nv12D3D11Widget = nullptr;
    QWidget* hwndWidget = nullptr;
    QWidget* osdWidget = nullptr;
    BannerWidget* bannerWidget = nullptr;
    // Set by the derived class while a thread's frame signals are connected.
    bool streamConnected = false;
    QImage image;
    QRect videoRect;
    int videoWidth = 0;
    int videoHeight = 0;
    int rotate = -1;
    bool onlyAudio = false;
    QString hardware = QStringLiteral("none");
    WidgetPara widgetPara;
    VideoPara videoPara;
    QList<OsdInfo> osds;
    QList<GraphInfo> graphs;
    bool digitalZoom = false;
    bool zoomDrag = false;
    QPoint lastPoint{0, 0};
    QRectF imageRect;
    QRectF zoomRect;
    QPixmap zoomCursor;
    // The thread whose frames are shown; only its signals are accepted.
    QObject* videoThread = nullptr;
    // Carries the shown thread's pictures; attached by the derived class.
    FrameHandOff frameHandOff;
    AbstractVideoThread* recordThread = nullptr;
    QSharedPointer<WidgetSound> audioThread;
    VideoMode workingVideoMode = VIDEO_NONE;

private:
    friend class FrameHandOff;
    // The thread whose handed-off picture is being shown, in place of sender().
    QObject* handOffSource = nullptr;

    // The rule the frame slots share: true when the frame goes to `child`.
    bool takeFrame(QWidget* child, int width, int height);
    void burnGraphs();
    void applyBannerField(const std::function<bool(BannerPara&)>& change);
    void layoutChildren();
    // Tells the shown thread the size its pictures are drawn at.
    void tellDrawnSize();
};
