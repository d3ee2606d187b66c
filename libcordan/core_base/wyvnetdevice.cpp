#include "core_base/wyvnetdevice.h"

#include "core_base/deviceabstract.h"

WyvNetDevice::WyvNetDevice(const QSharedPointer<DeviceAbstract>& device) : device_(device) {}

QString WyvNetDevice::getDebugTitle() { return device_ ? device_->getDebugTitle() : QString(); }

QString WyvNetDevice::serialNumber() { return device_ ? device_->serialNumber() : QString(); }

WyvTransportProtocol WyvNetDevice::getStreamProtocol() {
    return device_ ? device_->getStreamProtocol() : TransDrevik;
}

int WyvNetDevice::getStreamCount() { return device_ ? device_->getStreamCount() : 0; }

int WyvNetDevice::getChannelCount() { return device_ ? device_->getChannelCount() : 0; }

int WyvNetDevice::getStreamCountPerChannel() { return device_ ? device_->getStreamCountPerChannel() : 0; }

WyvRetError WyvNetDevice::enableMediaTransmit(int channel, int stream, bool on) {
    return device_ ? device_->enableMediaTransmit(channel, stream, on) : Failed;
}

WyvRetError WyvNetDevice::requestVideoIFrame(int channel, int stream) {
    return device_ ? device_->requestVideoIFrame(channel, stream) : Failed;
}

WyvRetError WyvNetDevice::startTalk(int channel) { return device_ ? device_->startTalk(channel) : Failed; }

WyvRetError WyvNetDevice::stopTalk(int channel) { return device_ ? device_->stopTalk(channel) : Failed; }

WyvRetError WyvNetDevice::sendTalkData(char* data, int length, int channel) {
    return device_ ? device_->sendTalkData(channel, data, length) : Failed;
}

QString WyvNetDevice::getIPAddr() { return device_ ? device_->getIPAddr() : QString(); }

WyvChannelStatus WyvNetDevice::getConnectStatus() { return device_ ? device_->getConnectStatus() : Connecting; }

WyvChannelStatus WyvNetDevice::getStreamStatus(int, int) {
    // No Tolvan device kind exists yet, and every other kind answers 1.
    return ConnectSucceed;
}

WyvRetError WyvNetDevice::getLiveCodecInfo(int channel, int stream, WyvVideoEncPara& video, WyvAudioEncPara& audio) {
    return device_ ? device_->getLiveCodecInfo(channel, stream, video, audio) : InvalidParam;
}

WyvRetError WyvNetDevice::setLiveCodecInfo(int channel, int stream, WyvVideoEncPara& video, WyvAudioEncPara& audio) {
    return device_ ? device_->setLiveCodecInfo(channel, stream, video, audio) : InvalidParam;
}

WyvRetError WyvNetDevice::readLiveFrame(int channel, int stream, AVPacket*& packet, int timeoutMs) {
    return device_ ? device_->readLiveFrame(channel, stream, packet, timeoutMs) : Failed;
}

WyvRetError WyvNetDevice::wakeReadLiveFrameWait(int channel, int stream) {
    return device_ ? device_->wakeReadLiveFrameWait(channel, stream) : Success;
}
