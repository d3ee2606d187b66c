#pragma once
// VodWidget: plays back a recording kept on a camera's storage card through
// a VodThread of its own (a child of the widget, made at each start and
// deleted through the event loop once it has finished), and takes snapshots
// of it. The client's playback screen makes one per playback cell: init,
// setVodStartPara, start, then the play controls of StandardVideoWidget.
#include <QSharedPointer>
#include <QString>

#include "core_common/wyvmessagepara.h"
#include "core_videobase/standardvideowidget.h"
#include "meltra_global.h"

class WyvNetDevice;

class MELTRA_EXPORT VodWidget : public StandardVideoWidget {
    Q_OBJECT

public:
    explicit VodWidget(QWidget* parent = nullptr);
    // A playing widget unwires and stops its thread first.
    ~VodWidget() override;

    // False with "init param err" for a null device or a negative channel;
    // the previous device and channel stay.
    bool init(const QSharedPointer<WyvNetDevice>& device, int channel);
    void setVodStartPara(const VodStartPara& para);

    bool createVideoThread() override;
    void releaseVideoThread(bool stopThread) override;
    // True while idle.
    bool isReadStreamTimeout() const;

public slots:
    // "<path>/<day>/tfcard/<time>_<channel>.jpg" from the next picture;
    // nothing without a thread.
    bool snap(const QString& path, bool preview) override;
    void snap(const QString& path);
    void snap();

private:
    int channel = 0;
    QSharedPointer<WyvNetDevice> device;
    VodStartPara startPara;
};
