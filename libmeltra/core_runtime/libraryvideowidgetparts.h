#pragma once
// The library's own parts for the video widgets: its sound thread, its
// Direct3D children and the answers of a runtime's hardware-decoding table.
#include "core_videobase/videowidgetparts.h"

class HwDecodeSolutionTable;

class LibraryVideoWidgetParts : public VideoWidgetParts {
public:
    explicit LibraryVideoWidgetParts(HwDecodeSolutionTable& solutions) : solutions_(solutions) {}

    WidgetSound* newSound() override;
    SurfaceChild* newD3D9Child(QWidget* parent) override;
    SurfaceChild* newD3D11Child(QWidget* parent) override;
    bool hwDecodeSupported(const QString& codec, int width, int height, int mask) override;

private:
    HwDecodeSolutionTable& solutions_;
};
