#include "core_runtime/libraryvideowidgetparts.h"

#include "core_audio/audiothread.h"
#include "core_codec/hwdecodesolutiontable.h"
#include "core_d3d/nv12d3d11widget.h"
#include "core_d3d/nv12d3d9widget.h"

WidgetSound* LibraryVideoWidgetParts::newSound() { return new AudioThread; }

SurfaceChild* LibraryVideoWidgetParts::newD3D9Child(QWidget* parent) { return new Nv12D3D9Widget(parent); }

SurfaceChild* LibraryVideoWidgetParts::newD3D11Child(QWidget* parent) { return new Nv12D3D11Widget(parent); }

bool LibraryVideoWidgetParts::hwDecodeSupported(const QString& codec, int width, int height, int mask) {
    return solutions_.isSupported(codec, width, height, mask);
}
