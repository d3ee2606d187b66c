#include "core_live/qorvlivevideothread.h"

const DeviceLiveThread::Profile QorvLiveVideoThread::profile = {
    "(qorvlvthr)",
    "QorvLiveVideoThread",
    true,
    false,
    "%1 --> not connected (%2)",
    false,
    false,
    false,
    "%1 --> read frame timeout(%2 ms) ",
    "%1 --> read frame err %2",
    true,
    {"(qorvlvthr)", RecordFileLayout::MissingFileReport::IsNotExistsError, false},
};

QorvLiveVideoThread::QorvLiveVideoThread(QObject* parent) : DeviceLiveThread(profile, parent) {}

void QorvLiveVideoThread::beforeSaveMP4(AVPacket*) {}

void QorvLiveVideoThread::stop() { DeviceLiveThread::stop(); }

void QorvLiveVideoThread::closeVideo() { DeviceLiveThread::closeVideo(); }
