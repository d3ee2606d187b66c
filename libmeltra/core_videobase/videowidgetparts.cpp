/*
 * Gives the three interfaces virtual destructors, so deleting through a base pointer also destroys
 * the derived part.
 */
#include "core_videobase/videowidgetparts.h"

WidgetSound::~WidgetSound() = default;

SurfaceChild::~SurfaceChild() = default;

VideoWidgetParts::~VideoWidgetParts() = default;
