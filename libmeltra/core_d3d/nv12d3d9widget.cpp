/*
 * Converts decoder surfaces, optionally cropped to a zoom rectangle, and paints them immediately
 * instead of waiting for the event loop. New frames, update2 and, when enabled, resizes meet in
 * present, which converts the stored surface and forces a repaint. Painting then leaves updates
 * switched off, and present restores the state it found. The surface pointer is kept between calls
 * and not owned, so the record must stay valid until it is replaced or cleared.
 */
#include "core_d3d/nv12d3d9widget.h"

#include <QPainter>

#include <cmath>
#include <exception>

#include "core_videobase/hw_surface.h"
#include "meltralog.h"

namespace {

// Rounds down to an even number, below zero too: 5.7 gives 4 and -1 gives -2.
int evenFloor(double v) { return 2 * int(std::floor(v / 2)); }

}  // namespace

Nv12D3D9Widget::Nv12D3D9Widget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("nv12D3D9Widget"));
}

Nv12D3D9Widget::~Nv12D3D9Widget() = default;

void Nv12D3D9Widget::clear() {
    width_ = 0;
    height_ = 0;
    surface_ = nullptr;
    presenter_.drop();
    presenter_.rebuild();
}

void Nv12D3D9Widget::updateTextures(quint8* data, bool codecChanged) {
    if (!data) return;
    surface_ = reinterpret_cast<const hw_surface_s*>(data);
    present(codecChanged);
}

void Nv12D3D9Widget::updateFrame(int width, int height, quint8* data, bool codecChanged) {
    if (width == width_ && height == height_) {
        updateTextures(data, codecChanged);
        return;
    }
    width_ = width;
    height_ = height;
    updateTextures(data, true);
}

void Nv12D3D9Widget::setDigitalZoom(bool enable) { digitalZoom_ = enable; }

void Nv12D3D9Widget::setDigitalZoomRect(QRectF rect) {
    // Right and bottom are exclusive edges: left 10 and right 650 select 640 columns, 10 to 649.
    left_ = evenFloor(rect.left());
    top_ = evenFloor(rect.top());
    right_ = evenFloor(rect.right());
    bottom_ = evenFloor(rect.bottom());
}

WId Nv12D3D9Widget::getWinId() { return winId(); }

void Nv12D3D9Widget::setUpdatesEnabled2(bool enable) {
    // Qt disables a child's updates along with its parent's, so the switch is made on the parent
    // and affects the siblings as well.
    if (parentWidget())
        parentWidget()->setUpdatesEnabled(enable);
    else
        setUpdatesEnabled(enable);
}

void Nv12D3D9Widget::setResizeUpdate(bool enable) { resizeUpdate_ = enable; }

void Nv12D3D9Widget::update2() { present(false); }

void Nv12D3D9Widget::present(bool rebuild) {
    if (!surface_) return;
    try {
        if (rebuild) presenter_.rebuild();
        const int width = qMin(width_, surface_->width);
        const int height = qMin(height_, surface_->height);
        QRect source(0, 0, width & ~1, height & ~1);
        // The zoom rectangle is not clamped to the surface; if it reaches outside, the presenter
        // refuses it and the previous picture stays.
        if (digitalZoom_) source = QRect(QPoint(left_, top_), QPoint(right_ - 1, bottom_ - 1));
        if (!presenter_.present(*surface_, source)) {
            MELTRA_ERROR("(nvd3d9wgt)") << QStringLiteral("d3d9 stretch rect err %1,%2 %3x%4 of %5x%6")
                                               .arg(source.left())
                                               .arg(source.top())
                                               .arg(source.width())
                                               .arg(source.height())
                                               .arg(surface_->width)
                                               .arg(surface_->height);
            return;
        }
        // The swap chain shows its picture at once, whatever Qt's update state.
        const bool parentOn = parentWidget() ? parentWidget()->updatesEnabled() : updatesEnabled();
        // Qt ignores repaint while updates are disabled, so they are enabled just for this call.
        setUpdatesEnabled2(true);
        repaint();
        setUpdatesEnabled2(parentOn);
    } catch (const std::exception& e) {
        MELTRA_ERROR("(nvd3d9wgt)") << QStringLiteral("hw present err: %1 ").arg(QString::fromUtf8(e.what()));
    }
}

void Nv12D3D9Widget::paintEvent(QPaintEvent* event) {
    // Qt must not paint over the presented picture between two presents.
    setUpdatesEnabled2(false);
    QWidget::paintEvent(event);
    QPainter painter(this);
    presenter_.paint(painter, rect());
}

void Nv12D3D9Widget::resizeEvent(QResizeEvent* event) {
    if (resizeUpdate_) present(false);
    QWidget::resizeEvent(event);
}

void Nv12D3D9Widget::showEvent(QShowEvent* event) {
    // An earlier paint may have left updates off, which would keep the shown widget from being
    // painted.
    setUpdatesEnabled2(true);
    QWidget::showEvent(event);
}
