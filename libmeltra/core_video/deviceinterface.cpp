/*
 * Keeps the device, channel and stream of a source thread; binding null is refused with -1 and
 * leaves a device bound before in place, while unbinding drops just this object's reference.
 */
#include "core_video/deviceinterface.h"

#include "core_facade/wyvnetdevice.h"
#include "meltralog.h"

DeviceInterface::DeviceInterface() = default;

DeviceInterface::~DeviceInterface() = default;

int DeviceInterface::bindDevice(const QSharedPointer<WyvNetDevice>& value) {
    if (!value) {
        MELTRA_ERROR("(dvitf)") << QStringLiteral("dev is null");
        return -1;
    }
    device = value;
    return 0;
}

void DeviceInterface::unbindDevice() { device.reset(); }

void DeviceInterface::setStreamChannel(int channelValue, int streamValue) {
    channel = channelValue;
    stream = streamValue;
}

bool DeviceInterface::isStreamExceedMax() const { return exceedMaxCount > 0; }
