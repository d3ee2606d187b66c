#pragma once
// SurfacePresenter: what the Direct3D children do on the GPU, done here in
// software. A part of a decoder's surface record is converted to RGB and
// kept as the presented picture, which the child paints over its whole area
// with linear filtering. The conversion is rebuilt on demand.
#include <QImage>
#include <QRect>

struct SwsContext;
struct hw_surface_s;
class QPainter;

class SurfacePresenter {
public:
    SurfacePresenter() = default;
    ~SurfacePresenter();
    SurfacePresenter(const SurfacePresenter&) = delete;
    SurfacePresenter& operator=(const SurfacePresenter&) = delete;

    // Drops the conversion, so the next present builds it again.
    void rebuild();
    // Converts `source` (even edges, inside the surface) of the surface into
    // the presented picture; false, with the picture unchanged, when the
    // record or the rectangle is unusable.
    bool present(const hw_surface_s& surface, const QRect& source);
    // Forgets the presented picture.
    void drop() { picture_ = QImage(); }
    bool hasPicture() const { return !picture_.isNull(); }
    const QImage& picture() const { return picture_; }
    // The presented picture stretched over `target`; nothing without one.
    void paint(QPainter& painter, const QRect& target) const;

private:
    SwsContext* sws_ = nullptr;
    int swsFormat_ = -1;
    QSize swsSize_;
    QImage picture_;
};
