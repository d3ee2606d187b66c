#pragma once
// MeltraRuntime: what the library keeps for as long as it is in use, in one
// owned object: the live thread-set manager, the codec handle registries,
// the hardware-decoding answers, the clock of the time texts, the sound
// seam and the parts the video widgets are built with. Meltra::init and release drive the default runtime, and the
// library's process-wide calls (DevLiveThrSetManager::Instance, MeltraClock,
// AudioSeam::current, HwDecodeSolution, the codec layer's C calls) reach
// the default runtime's parts. A test may build a runtime of its own.
//
// Parts are made in the order above and go in reverse, so the manager's
// threads, which use the others, are down before anything they use.
#include <memory>

#include "meltra_global.h"

class AudioSeamChoice;
class DevLiveThrSetManager;
class HwDecodeSolutionTable;
class MeltraClockSource;
class VideoWidgetParts;
struct FfmpegRegistries;
struct FfmpegSetup;

class MELTRA_EXPORT MeltraRuntime {
public:
    MeltraRuntime();
    // Takes every live set down first, as release() does.
    ~MeltraRuntime();
    MeltraRuntime(const MeltraRuntime&) = delete;
    MeltraRuntime& operator=(const MeltraRuntime&) = delete;

    // The one made on first use; it lasts as long as the process.
    static MeltraRuntime& defaultRuntime();

    // Probes hardware decoding at the default camera sizes into this
    // runtime's table and starts the manager; the manager's result (true).
    // Again after release() it starts anew.
    bool init();
    // Stops every live source thread of this runtime; returns when all have
    // ended. Sets still held stay usable objects, without threads.
    void release();

    DevLiveThrSetManager& liveThrSetManager();
    FfmpegRegistries& codecRegistries();
    HwDecodeSolutionTable& hwDecodeSolutions();
    MeltraClockSource& clock();
    AudioSeamChoice& audioSeam();
    // The sound threads, picture children and hardware answer the video
    // widgets take, the last from this runtime's table.
    VideoWidgetParts& videoWidgetParts();
    // Meaningful on the default runtime only: FFmpeg's set-up is the process's.
    FfmpegSetup& ffmpegSetup();

private:
    std::unique_ptr<FfmpegSetup> ffmpegSetup_;
    std::unique_ptr<MeltraClockSource> clock_;
    std::unique_ptr<AudioSeamChoice> audioSeam_;
    std::unique_ptr<FfmpegRegistries> codecRegistries_;
    std::unique_ptr<HwDecodeSolutionTable> hwDecodeSolutions_;
    std::unique_ptr<VideoWidgetParts> videoWidgetParts_;
    std::unique_ptr<DevLiveThrSetManager> liveThrSetManager_;
};
