#pragma once
// The device side of a source thread that reads a WyvNetDevice: the bound
// device, the channel and stream it reads and how often the device refused a
// stream for its connection limit since the last start. A second base next
// to AbstractVideoThread; code holding an AbstractVideoThread reaches it by
// a dynamic cross-cast.
//
// Channel, stream and device are set before the thread starts and only read
// afterwards; the counter is read by the widgets on the GUI thread.
#include <QSharedPointer>

#include <atomic>

#include "meltra_global.h"

class WyvNetDevice;

class MELTRA_EXPORT DeviceInterface {
public:
    DeviceInterface();
    virtual ~DeviceInterface();

    // -1 with "dev is null" for a null device; 0 once bound.
    int bindDevice(const QSharedPointer<WyvNetDevice>& device);
    void unbindDevice();
    void setStreamChannel(int channel, int stream);
    // The device refused a start for too many stream connections since the last good one.
    bool isStreamExceedMax() const;

    int getChannel() const { return channel; }
    int getStream() const { return stream; }
    QSharedPointer<WyvNetDevice> getDevice() const { return device; }

protected:
    int channel = 0;
    int stream = 0;
    std::atomic<int> exceedMaxCount{0};
    QSharedPointer<WyvNetDevice> device;
};
