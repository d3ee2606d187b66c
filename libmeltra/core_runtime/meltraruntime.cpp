#include "core_runtime/meltraruntime.h"

#include "core_audio/audioseam.h"
#include "core_codec/ffmpeg_registry.h"
#include "core_codec/ffmpegsetup.h"
#include "core_codec/hwdecodesolution.h"
#include "core_codec/hwdecodesolutiontable.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "core_runtime/libraryvideowidgetparts.h"
#include "core_videobase/meltraclock.h"

MeltraRuntime::MeltraRuntime()
    : ffmpegSetup_(new FfmpegSetup),
      clock_(new MeltraClockSource),
      audioSeam_(new AudioSeamChoice),
      codecRegistries_(new FfmpegRegistries),
      hwDecodeSolutions_(new HwDecodeSolutionTable),
      videoWidgetParts_(new LibraryVideoWidgetParts(*hwDecodeSolutions_)),
      liveThrSetManager_(new DevLiveThrSetManager) {}

MeltraRuntime::~MeltraRuntime() {
    release();
    liveThrSetManager_.reset();
}

MeltraRuntime& MeltraRuntime::defaultRuntime() {
    // Never destroyed: objects of static storage made before its first use
    // (a client's or a test's) still read its clock and registries while the
    // process exits. Meltra::release is what takes its threads down.
    static MeltraRuntime& runtime = *new MeltraRuntime;
    return runtime;
}

bool MeltraRuntime::init() {
    hwDecodeSolutions_->queryAndSaveSolutions(HwDecodeSolution::defaultSizes());
    return liveThrSetManager_->start();
}

void MeltraRuntime::release() { liveThrSetManager_->stop(); }

DevLiveThrSetManager& MeltraRuntime::liveThrSetManager() { return *liveThrSetManager_; }

FfmpegRegistries& MeltraRuntime::codecRegistries() { return *codecRegistries_; }

HwDecodeSolutionTable& MeltraRuntime::hwDecodeSolutions() { return *hwDecodeSolutions_; }

MeltraClockSource& MeltraRuntime::clock() { return *clock_; }

AudioSeamChoice& MeltraRuntime::audioSeam() { return *audioSeam_; }

VideoWidgetParts& MeltraRuntime::videoWidgetParts() { return *videoWidgetParts_; }

FfmpegSetup& MeltraRuntime::ffmpegSetup() { return *ffmpegSetup_; }
