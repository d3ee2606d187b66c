#pragma once
// Nv12D3D9Widget: the child that shows the decoder's hardware pictures and
// carries the digital zoom. On this platform the decoder's surface record is
// converted to RGB on the GUI thread and painted over the whole child;
// presenting paints at once, as a swap chain would, whatever the widget's
// update state.
#include <QRectF>
#include <QWidget>

#include "core_d3d/surfacepresenter.h"
#include "core_videobase/videowidgetparts.h"
#include "meltra_global.h"

struct hw_surface_s;

class MELTRA_EXPORT Nv12D3D9Widget : public QWidget, public SurfaceChild {
    Q_OBJECT
public:
    explicit Nv12D3D9Widget(QWidget* parent = nullptr);
    ~Nv12D3D9Widget() override;

    // The stored zoom rectangle, edges as left, top, right, bottom.
    QWidget* widget() override { return this; }
    void presentFrame(int width, int height, quint8* data, int, bool codecChanged) override {
        updateFrame(width, height, data, codecChanged);
    }

    QRect digitalZoomRect() const { return QRect(QPoint(left_, top_), QPoint(right_ - 1, bottom_ - 1)); }

public slots:
    void clear() override;
    void updateTextures(quint8* data, bool codecChanged);
    void updateFrame(int width, int height, quint8* data, bool codecChanged);
    void setDigitalZoom(bool enable) override;
    void setDigitalZoomRect(QRectF rect) override;
    WId getWinId();
    void setUpdatesEnabled2(bool enable);
    void setResizeUpdate(bool enable) override;
    void update2();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void present(bool rebuild);

    int width_ = 0;
    int height_ = 0;
    const hw_surface_s* surface_ = nullptr;
    SurfacePresenter presenter_;
    bool digitalZoom_ = false;
    bool resizeUpdate_ = false;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};
