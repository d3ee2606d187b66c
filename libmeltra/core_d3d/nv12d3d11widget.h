#pragma once
// Nv12D3D11Widget: the second hardware child. On this platform the decoder's
// surface record (a single picture, so slice 0 only) is converted to RGB on
// the GUI thread and painted over the whole child.
#include <QWidget>

#include "core_d3d/surfacepresenter.h"
#include "core_videobase/videowidgetparts.h"
#include "meltra_global.h"

struct hw_surface_s;

class MELTRA_EXPORT Nv12D3D11Widget : public QWidget, public SurfaceChild {
    Q_OBJECT
public:
    explicit Nv12D3D11Widget(QWidget* parent = nullptr);
    ~Nv12D3D11Widget() override;

    QWidget* widget() override { return this; }
    void presentFrame(int width, int height, quint8* data, int index, bool codecChanged) override {
        updateFrame(width, height, data, index, codecChanged);
    }

public slots:
    void clear() override;
    void updateTextures(quint8* data, int index, bool codecChanged);
    void updateFrame(int width, int height, quint8* data, int index, bool codecChanged);
    WId getWinId();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int width_ = 0;
    int height_ = 0;
    const hw_surface_s* texture_ = nullptr;
    int index_ = 0;
    SurfacePresenter presenter_;
};
