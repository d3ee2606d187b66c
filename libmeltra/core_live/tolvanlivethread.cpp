#include "core_live/tolvanlivethread.h"

const DeviceLiveThread::Profile TolvanLiveThread::profile = {
    "(tllvthr)",
    "TolvanLiveThread",
    false,
    true,
    "%1 --> stream not opened (%2)",
    false,
    true,
    true,
    "%1 --> read live frame timeout(%2 ms) ",
    "%1 --> read live frame err %2",
    false,
    {"(tllvthr)", RecordFileLayout::MissingFileReport::IsNotExistsCritical, false},
};

TolvanLiveThread::TolvanLiveThread(QObject* parent) : DeviceLiveThread(profile, parent) {}

void TolvanLiveThread::stop() { DeviceLiveThread::stop(); }

void TolvanLiveThread::closeVideo() { DeviceLiveThread::closeVideo(); }
