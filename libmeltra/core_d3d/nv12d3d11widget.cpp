/*
 * Turns a decoder surface into a picture when it arrives and draws that picture in later paint
 * events. updateFrame records the frame size first, because updateTextures crops to it; after
 * clear that size is 0, so nothing is converted until updateFrame supplies a new one.
 */
#include "core_d3d/nv12d3d11widget.h"

#include <QPainter>

#include "core_videobase/hw_surface.h"

Nv12D3D11Widget::Nv12D3D11Widget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("nv12D3D11Widget"));
}

Nv12D3D11Widget::~Nv12D3D11Widget() = default;

void Nv12D3D11Widget::clear() {
    width_ = 0;
    height_ = 0;
    texture_ = nullptr;
    presenter_.drop();
    presenter_.rebuild();
    update();
}

void Nv12D3D11Widget::updateTextures(quint8* data, int index, bool codecChanged) {
    if (!data) return;
    if (codecChanged) presenter_.rebuild();
    texture_ = reinterpret_cast<const hw_surface_s*>(data);
    index_ = index;
    // The presenter refuses odd sizes, so the lowest bit is cleared: 1081 rows become 1080.
    const int width = qMin(width_, texture_->width) & ~1;
    const int height = qMin(height_, texture_->height) & ~1;
    // Failures are not reported, as with the GPU path; the picture stays.
    if (presenter_.present(*texture_, QRect(0, 0, width, height))) update();
}

void Nv12D3D11Widget::updateFrame(int width, int height, quint8* data, int index, bool codecChanged) {
    if (width == width_ && height == height_) {
        updateTextures(data, index, codecChanged);
        return;
    }
    width_ = width;
    height_ = height;
    // A changed size forces a rebuild, whatever codecChanged says.
    updateTextures(data, index, true);
}

WId Nv12D3D11Widget::getWinId() { return winId(); }

void Nv12D3D11Widget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    presenter_.paint(painter, rect());
}
