/*
 * Converts a rectangle of a YUV surface to RGB32 with libswscale and keeps the result for
 * painting. present checks the record and the rectangle, reuses or rebuilds the scaling context,
 * and replaces the kept picture once the conversion has succeeded. paint does the stretching, so
 * the conversion itself keeps the source size.
 */
#include "core_d3d/surfacepresenter.h"

#include <QPainter>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "core_videobase/hw_surface.h"

namespace {

// Every plane the conversion reads lies inside its record: sizes above 0,
// strides at least the width of a row, planes present.
bool usable(const hw_surface_s& s) {
    if (s.width <= 0 || s.height <= 0) return false;
    if (s.format == HW_SURFACE_NV12)
        return s.planes[0] && s.planes[1] && s.strides[0] >= s.width && s.strides[1] >= s.width;
    // Chroma rows hold half the pixels, rounded up: a width of 5 needs 3 bytes.
    if (s.format == HW_SURFACE_YUV420P)
        return s.planes[0] && s.planes[1] && s.planes[2] && s.strides[0] >= s.width &&
               s.strides[1] >= (s.width + 1) / 2 && s.strides[2] >= (s.width + 1) / 2;
    return false;
}

}  // namespace

SurfacePresenter::~SurfacePresenter() { rebuild(); }

void SurfacePresenter::rebuild() {
    sws_freeContext(sws_);
    sws_ = nullptr;
    swsFormat_ = -1;
    swsSize_ = QSize();
}

bool SurfacePresenter::present(const hw_surface_s& surface, const QRect& source) {
    // Or-ing the four numbers sets the lowest bit if one of them is odd. Chroma is shared by
    // blocks of 2x2 pixels, so an odd edge would split a block.
    if (!usable(surface) || source.isEmpty() || (source.left() | source.top() | source.width() | source.height()) & 1)
        return false;
    // QRect's right and bottom name the last pixel inside: a width of 640 from 0 ends at 639.
    if (source.left() < 0 || source.top() < 0 || source.right() >= surface.width || source.bottom() >= surface.height)
        return false;
    const AVPixelFormat format = surface.format == HW_SURFACE_NV12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    // Position is not part of the key, because it only moves the plane pointers; panning at a
    // constant size reuses the context.
    if (!sws_ || swsFormat_ != format || swsSize_ != source.size()) {
        rebuild();
        sws_ = sws_getContext(source.width(), source.height(), format, source.width(), source.height(),
                              AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws_) return false;
        swsFormat_ = format;
        swsSize_ = source.size();
    }
    const int x = source.left(), y = source.top();
    const uint8_t* planes[4] = {surface.planes[0] + y * surface.strides[0] + x, nullptr, nullptr, nullptr};
    int strides[4] = {surface.strides[0], surface.strides[1], 0, 0};
    if (format == AV_PIX_FMT_NV12) {
        // NV12 interleaves the two chroma samples, so the byte offset stays x, while planar chroma
        // below uses x / 2. For x 10 and y 6, that is row 3, byte 10 here and byte 5 there.
        planes[1] = surface.planes[1] + (y / 2) * surface.strides[1] + x;
    } else {
        planes[1] = surface.planes[1] + (y / 2) * surface.strides[1] + x / 2;
        planes[2] = surface.planes[2] + (y / 2) * surface.strides[2] + x / 2;
        strides[2] = surface.strides[2];
    }
    QImage picture(source.size(), QImage::Format_RGB32);
    if (picture.isNull()) return false;
    uint8_t* out[4] = {picture.bits(), nullptr, nullptr, nullptr};
    int outStrides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
    if (sws_scale(sws_, planes, strides, 0, source.height(), out, outStrides) != source.height()) return false;
    picture_ = picture;
    return true;
}

void SurfacePresenter::paint(QPainter& painter, const QRect& target) const {
    if (picture_.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, picture_);
}
