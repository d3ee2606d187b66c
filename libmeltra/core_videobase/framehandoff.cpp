#include "core_videobase/framehandoff.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <functional>

#include "core_videobase/hw_surface.h"
#include "core_videobase/abstractvideothread.h"
#include "core_videobase/abstractvideowidget.h"
#include "core_videobase/framemailbox.h"

namespace {

using T = AbstractVideoThread;
using FrameYuv = void (T::*)(int, int, quint8*, quint8*, quint8*, uint, uint, uint);
using FrameNv12 = void (T::*)(int, int, quint8*, quint8*, uint, uint);
using FrameD3D9 = void (T::*)(int, int, quint8*, bool);
using FrameD3D11 = void (T::*)(int, int, quint8*, int, bool);

// Up to three planes copied row by row into one buffer, keeping the strides.
struct OwnedPlanes {
    QByteArray bytes;
    quint8* planes[3] = {nullptr, nullptr, nullptr};
    uint strides[3] = {0, 0, 0};

    // rows[i] rows of strides[i] bytes from each source plane.
    bool copy(int count, quint8* const* source, const uint* sourceStrides, const int* rows) {
        qsizetype total = 0;
        for (int i = 0; i < count; ++i) {
            if (!source[i] || rows[i] < 0) return false;
            total += static_cast<qsizetype>(sourceStrides[i]) * rows[i];
        }
        bytes.resize(total);
        auto* at = reinterpret_cast<quint8*>(bytes.data());
        for (int i = 0; i < count; ++i) {
            const size_t size = static_cast<size_t>(sourceStrides[i]) * static_cast<size_t>(rows[i]);
            std::memcpy(at, source[i], size);
            planes[i] = at;
            strides[i] = sourceStrides[i];
            at += size;
        }
        return true;
    }
};

// A hardware-picture record with its planes copied; `surface` points into `planes`.
struct OwnedSurface {
    OwnedPlanes planes;
    hw_surface_s surface{};

    bool copy(const hw_surface_s& from) {
        const int count = from.format == HW_SURFACE_YUV420P ? 3 : 2;
        const int chromaRows = (from.height + 1) / 2;
        const int rows[3] = {from.height, chromaRows, chromaRows};
        uint strides[3];
        for (int i = 0; i < 3; ++i) strides[i] = static_cast<uint>(std::max(0, from.strides[i]));
        quint8* source[3] = {from.planes[0], from.planes[1], from.planes[2]};
        if (!planes.copy(count, source, strides, rows)) return false;
        surface = from;
        for (int i = 0; i < count; ++i) surface.planes[i] = planes.planes[i];
        return true;
    }
};

}  // namespace

FrameHandOff::~FrameHandOff() { detach(); }

void FrameHandOff::attach(AbstractVideoThread* thread, AbstractVideoWidget* widget) {
    detach();
    if (!thread || !widget) return;
    auto box = std::make_shared<FrameMailbox>(widget);
    mailbox_ = box;
    thread_ = thread;
    thread->viewerSizes().set(this, drawnSize_);
    // The delivery runs on the widget's thread while the widget is alive
    // (the mailbox is closed before it goes), so it may name the widget; the
    // frame slots take it as coming from `thread`.
    auto show = [box, widget, thread](std::function<void(AbstractVideoWidget*)> call) {
        box->publish([widget, thread, call = std::move(call)] {
            QObject* const before = widget->handOffSource;
            widget->handOffSource = thread;
            call(widget);
            widget->handOffSource = before;
        });
    };

    const auto direct = Qt::DirectConnection;
    connections_ << QObject::connect(
        thread, &T::receiveImage, widget,
        // The picture already owns its pixels: sharing it copies nothing of the decoder's.
        [show](const QImage& image, int time) {
            show([image, time](AbstractVideoWidget* w) { w->receiveImage(image, time); });
        },
        direct);
    connections_ << QObject::connect(
        thread, static_cast<FrameYuv>(&T::receiveFrame), widget,
        [show](int width, int height, quint8* y, quint8* u, quint8* v, uint ly, uint lu, uint lv) {
            auto owned = std::make_shared<OwnedPlanes>();
            quint8* source[3] = {y, u, v};
            const uint strides[3] = {ly, lu, lv};
            const int chroma = (height + 1) / 2;
            const int rows[3] = {height, chroma, chroma};
            if (!owned->copy(3, source, strides, rows)) return;
            show([owned, width, height](AbstractVideoWidget* w) {
                w->receiveFrame(width, height, owned->planes[0], owned->planes[1], owned->planes[2],
                                owned->strides[0], owned->strides[1], owned->strides[2]);
            });
        },
        direct);
    connections_ << QObject::connect(
        thread, static_cast<FrameNv12>(&T::receiveFrame), widget,
        [show](int width, int height, quint8* y, quint8* uv, uint ly, uint luv) {
            auto owned = std::make_shared<OwnedPlanes>();
            quint8* source[2] = {y, uv};
            const uint strides[2] = {ly, luv};
            const int rows[2] = {height, (height + 1) / 2};
            if (!owned->copy(2, source, strides, rows)) return;
            show([owned, width, height](AbstractVideoWidget* w) {
                w->receiveFrame(width, height, owned->planes[0], owned->planes[1], owned->strides[0],
                                owned->strides[1]);
            });
        },
        direct);
    connections_ << QObject::connect(
        thread, static_cast<FrameD3D9>(&T::receiveFrame), widget,
        [show](int width, int height, quint8* data, bool codecChanged) {
            auto owned = std::make_shared<OwnedSurface>();
            if (!data || !owned->copy(*reinterpret_cast<const hw_surface_s*>(data))) return;
            show([owned, width, height, codecChanged](AbstractVideoWidget* w) {
                w->receiveFrame(width, height, reinterpret_cast<quint8*>(&owned->surface), codecChanged);
            });
        },
        direct);
    connections_ << QObject::connect(
        thread, static_cast<FrameD3D11>(&T::receiveFrame), widget,
        [show](int width, int height, quint8* data, int index, bool codecChanged) {
            auto owned = std::make_shared<OwnedSurface>();
            if (!data || !owned->copy(*reinterpret_cast<const hw_surface_s*>(data))) return;
            show([owned, width, height, index, codecChanged](AbstractVideoWidget* w) {
                w->receiveFrame(width, height, reinterpret_cast<quint8*>(&owned->surface), index, codecChanged);
            });
        },
        direct);
}

void FrameHandOff::setDrawnSize(const QSize& size) {
    if (size == drawnSize_) return;
    drawnSize_ = size;
    if (thread_) thread_->viewerSizes().set(this, size);
}

void FrameHandOff::detach() {
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
    connections_.clear();
    if (thread_) thread_->viewerSizes().remove(this);
    thread_ = nullptr;
    if (!mailbox_) return;
    mailbox_->close();
    skippedBefore_ += mailbox_->skippedCount();
    deliveredBefore_ += mailbox_->deliveredCount();
    previous_ = std::move(mailbox_);
}

std::uint64_t FrameHandOff::skippedForDisplay() const {
    return skippedBefore_ + (mailbox_ ? mailbox_->skippedCount() : 0);
}

std::uint64_t FrameHandOff::delivered() const { return deliveredBefore_ + (mailbox_ ? mailbox_->deliveredCount() : 0); }
