// The library's process-wide calls, declared beside the parts they reach,
// are answered here by the default runtime: the runtime sits above every
// folder it owns a part of, and none of them includes it.
#include "core_audio/audioseam.h"
#include "core_codec/ffmpeg_registry.h"
#include "core_codec/ffmpegsetup.h"
#include "core_codec/hwdecodesolutiontable.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "core_runtime/meltraruntime.h"
#include "core_videobase/videowidgetparts.h"
#include "core_videobase/meltraclock.h"

DevLiveThrSetManager* DevLiveThrSetManager::Instance() { return &MeltraRuntime::defaultRuntime().liveThrSetManager(); }

FfmpegRegistries& defaultFfmpegRegistries() { return MeltraRuntime::defaultRuntime().codecRegistries(); }

HwDecodeSolutionTable& defaultHwDecodeSolutionTable() { return MeltraRuntime::defaultRuntime().hwDecodeSolutions(); }

MeltraClockSource& defaultMeltraClock() { return MeltraRuntime::defaultRuntime().clock(); }

AudioSeamChoice& defaultAudioSeamChoice() { return MeltraRuntime::defaultRuntime().audioSeam(); }

FfmpegSetup& defaultFfmpegSetup() { return MeltraRuntime::defaultRuntime().ffmpegSetup(); }

VideoWidgetParts& defaultVideoWidgetParts() { return MeltraRuntime::defaultRuntime().videoWidgetParts(); }
